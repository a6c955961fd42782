// Corner radii of the design tokens, in points.
#pragma once

namespace quelt::design::SkyRadius {
inline constexpr double card = 22;
inline constexpr double inset = 14;
inline constexpr double posterList = 10;
inline constexpr double posterHero = 14;
inline constexpr double sheet = 28;
// Larger than any control's half height, so capsule ends are semicircles.
inline constexpr double pill = 999;
}  // namespace quelt::design::SkyRadius
