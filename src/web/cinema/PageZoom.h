// The page-zoom steps of the cinema window's zoom commands.
#pragma once

#include "desktop/SettingsKeys.h"

#include <array>

namespace vesk::PageZoom {

inline constexpr std::array<double, 13> steps{0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                              1.25, 1.5,  1.75, 2.0, 2.5, 3.0};

// The next step above `zoom` (a zoom within 0.001 below a step skips it).
double in(double zoom);
// The next step below `zoom`.
double out(double zoom);

bool canZoomIn(double zoom);
bool canZoomOut(double zoom);
bool canReset(double zoom);

// The settings key of the last chosen zoom.
inline constexpr auto key = SettingsKeys::pageZoom.data();

}  // namespace vesk::PageZoom
