// The page-zoom steps of the cinema window's zoom commands.
#pragma once

#include <array>

namespace vesk::PageZoom {

inline constexpr std::array<double, 13> steps{0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                              1.25, 1.5,  1.75, 2.0, 2.5, 3.0};

// A zoom this near a step counts as that step: zoom factors are doubles and
// need not equal a step exactly.
inline constexpr double nearness = 0.001;

// The next step above `zoom` (a zoom within `nearness` below a step skips it).
double in(double zoom);
// The next step below `zoom`.
double out(double zoom);

// Whether `zoom` lies clearly below the highest step, above the lowest one,
// or away from the actual size.
bool canZoomIn(double zoom);
bool canZoomOut(double zoom);
bool canReset(double zoom);

}  // namespace vesk::PageZoom
