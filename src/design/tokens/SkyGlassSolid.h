// The solid colours that stand in for glass when the user asks for less
// transparency.
#pragma once

#include "tokens/SkyColor.h"

namespace quelt::design::SkyGlassSolid {
inline constexpr SkyColor dark{0.07, 0.11, 0.24, 0.96};
inline constexpr SkyColor light{0.86, 0.91, 0.98, 0.98};
}  // namespace quelt::design::SkyGlassSolid
