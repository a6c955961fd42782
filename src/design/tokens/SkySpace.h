// Spacing steps of the design tokens, in points.
#pragma once

#include <array>

namespace quelt::design::SkySpace {
inline constexpr double s4 = 4;
inline constexpr double s8 = 8;
inline constexpr double s12 = 12;
inline constexpr double s16 = 16;
inline constexpr double s20 = 20;
inline constexpr double s24 = 24;
inline constexpr double s32 = 32;
inline constexpr std::array<double, 7> all{s4, s8, s12, s16, s20, s24, s32};
}  // namespace quelt::design::SkySpace
