/*
 * Pairs colours with stops by index: with three colours and two stops, the third colour is
 * dropped.
 */
#include "tokens/SkyGradient.h"

#include <algorithm>

namespace quelt::design {

SkyGradient::Linear SkyGradient::linearGradient() const {
    Linear linear;
    const qsizetype count = std::min(colors.size(), stops.size());
    linear.stops.reserve(count);
    for (qsizetype i = 0; i < count; ++i) linear.stops.append({stops[i], colors[i].toQColor()});
    return linear;
}

}  // namespace quelt::design
