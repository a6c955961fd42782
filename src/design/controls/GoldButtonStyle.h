// The look of a panel's action button: a full-width gold capsule with dark
// ink, or a quiet glass capsule with light ink; pressed and disabled looks.
#pragma once

#include "tokens/DynamicTypeSize.h"
#include "tokens/SkyColor.h"

namespace quelt::design::GoldButtonStyle {

struct Look {
    SkyColor ink;
    bool material = false;  // the ultra-thin material fills the capsule
    SkyColor fill;          // solid fill (transparent over the material)
    SkyColor border;        // 1-point line inside the edge
    SkyColor shadow;
    double shadowRadius = 0;
    double shadowY = 0;
    double scale = 1;
    double opacity = 1;         // the whole button: enabledOpacity x pressOpacity
    double enabledOpacity = 1;  // 0.5 when disabled, drawn at once
    double pressOpacity = 1;    // 0.9 while pressed (enabled only), eased like the scale
    bool showsIcon = true;
    bool operator==(const Look&) const = default;
};

Look look(bool isQuiet, bool glow, bool isEnabled, bool isPressed, bool reduceTransparency,
          DynamicTypeSize typeSize);

inline constexpr double horizontalPadding = 18;
inline constexpr double verticalPadding = 12;
inline constexpr double minimumHeight = 52;
inline constexpr double borderWidth = 1;
// Pressing and releasing ease out over this long (scale and opacity together).
inline constexpr double pressSeconds = 0.12;

}  // namespace quelt::design::GoldButtonStyle
