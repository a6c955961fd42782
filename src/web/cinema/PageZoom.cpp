/*
 * Scans the ascending steps for a zoom's neighbours, staying at the end step when none lies
 * beyond.
 */
#include "PageZoom.h"

#include <cmath>

namespace vesk::PageZoom {

double in(double zoom) {
    // At 1.0995, 1.1 is within nearness, so the result is 1.25.
    for (const double step : steps)
        if (step > zoom + nearness) return step;
    return steps.back();
}

double out(double zoom) {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (*it < zoom - nearness) return *it;
    return steps.front();
}

bool canZoomIn(double zoom) {
    return zoom < steps.back() - nearness;
}
bool canZoomOut(double zoom) {
    return zoom > steps.front() + nearness;
}
bool canReset(double zoom) {
    return std::abs(zoom - 1.0) > nearness;
}

}  // namespace vesk::PageZoom
