// Control, poster and header sizes of the design tokens, in points.
#pragma once

#include "tokens/SkySize.h"
#include "tokens/SkySunSwitchSize.h"

namespace quelt::design::SkySizes {
// Fixed measures that C++ code uses directly and the QML size tokens pass on. The sun switch is
// filled by position: w 232, h 88, knob 74, halo 4, ring 12, ringStroke 6.
inline constexpr SkySunSwitchSize sunSwitch{232, 88, 74, 4, 12, 6};
inline constexpr double buttonPrimary = 54;
inline constexpr double buttonGhost = 46;
inline constexpr double chip = 36;
inline constexpr double followButton = 36;
inline constexpr double hit = 44;
// All three posters share a 2:3 shape: 52/78, 124/186 and 120/180.
inline constexpr SkySize posterRow{52, 78};
inline constexpr SkySize posterHero{124, 186};
inline constexpr SkySize posterDetail{120, 180};
inline constexpr double skyHeader = 200;
inline constexpr double skyHeaderCalendar = 140;
inline constexpr double contentMaxWidth = 560;
}  // namespace quelt::design::SkySizes
