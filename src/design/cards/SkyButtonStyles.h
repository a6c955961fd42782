// The two capsule button styles of the cards: the sun style (a full-width gold
// capsule with a gold glow) and the soft style (a translucent capsule with a
// thin light border). Both keep their fixed heights at every text size and
// ease pressing in and out over 0.12 s.
#pragma once

#include "tokens/SkyColor.h"

namespace quelt::design::SkyButtonStyles {

struct SunLook {
    double fillOpacity = 1;  // of the gold fill: 0.85 while pressed
    double scale = 1;        // 0.98 while pressed
    double opacity = 1;      // 0.5 when disabled
    bool operator==(const SunLook&) const = default;
};
SunLook sun(bool isPressed, bool isEnabled);
inline constexpr double sunHeight = 52;
inline constexpr SkyColor sunShadow{1.0, 0.79, 0.25, 0.32};  // gold at 0.32
inline constexpr double sunShadowRadius = 16;
inline constexpr double sunShadowY = 8;

// The soft style's opacity: 0.7 while pressed (enabled or not), else 0.5
// when disabled.
double softOpacity(bool isPressed, bool isEnabled);
inline constexpr double softHeight = 50;
inline constexpr SkyColor softFill{1, 1, 1, 0.06};  // over the ultra-thin material
inline constexpr SkyColor softBorder{1, 1, 1, 0.18};
inline constexpr double softBorderWidth = 1;

inline constexpr double pressSeconds = 0.12;

}  // namespace quelt::design::SkyButtonStyles
