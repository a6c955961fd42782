// The fixed inks of panel text, icons and accents. They do not follow the
// palette or the appearance: most are white at an opacity.
#pragma once

#include "tokens/SkyColor.h"

namespace quelt::design::SkyInk {
inline constexpr SkyColor primary{1, 1, 1, 0.96};
inline constexpr SkyColor secondary{1, 1, 1, 0.74};
inline constexpr SkyColor tertiary{1, 1, 1, 0.6};
inline constexpr SkyColor faint{1, 1, 1, 0.42};
inline constexpr SkyColor hairline{1, 1, 1, 0.12};
inline constexpr SkyColor sky{1, 1, 1, 1.0};
inline constexpr SkyColor skySoft{1, 1, 1, 0.9};
inline constexpr SkyColor dusk{0.02, 0.10, 0.28, 1};
inline constexpr SkyColor gold{1.0, 0.79, 0.25, 1};
inline constexpr SkyColor onGold{0.13, 0.10, 0.02, 1};
inline constexpr SkyColor warning{1.0, 0.62, 0.55, 1};
}  // namespace quelt::design::SkyInk
