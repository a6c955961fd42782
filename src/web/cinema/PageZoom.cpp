#include "PageZoom.h"

#include <cmath>

namespace vesk::PageZoom {

double in(double zoom) {
    for (const double step : steps)
        if (step > zoom + 0.001) return step;
    return steps.back();
}

double out(double zoom) {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (*it < zoom - 0.001) return *it;
    return steps.front();
}

bool canZoomIn(double zoom) {
    return zoom < 2.999;
}
bool canZoomOut(double zoom) {
    return zoom > 0.501;
}
bool canReset(double zoom) {
    return std::abs(zoom - 1.0) > 0.001;
}

}  // namespace vesk::PageZoom
