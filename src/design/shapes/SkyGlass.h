// The glass surface panels sit on: a translucent material with a navy tint
// (or one solid colour under reduce transparency), a 1-point gradient border
// inside the edge, and a drop shadow when raised. Always navy, whatever the
// appearance.
#pragma once

#include "tokens/SkyColor.h"

#include <array>

namespace quelt::design::SkyGlass {

struct Look {
    bool material = true;  // the translucent material is drawn
    SkyColor fill;         // the solid fill, or the navy tint over the material
    // Border gradient, top-leading to bottom-trailing, evenly spaced.
    std::array<SkyColor, 3> border;
    double borderWidth = 1;
    SkyColor shadow;  // always drawn, transparent when not raised
    double shadowRadius = 18;
    double shadowY = 10;
    bool operator==(const Look&) const = default;
};

inline constexpr SkyColor navyTint{0.02, 0.05, 0.14, 0.42};
inline constexpr double increasedContrastTintOpacity = 0.62;

Look look(bool isRaised, bool reduceTransparency, bool increasedContrast);

// The translucent fill that stands in for the platform's ultra-thin material
// where nothing behind the surface can be blurred (a popup over the desktop).
inline constexpr SkyColor ultraThinFallback{0.62, 0.68, 0.80, 0.16};
// Over a blurred backdrop: the blur's deviation in points (soft enough that
// no cloud edge reads through) and a faint frost.
inline constexpr double materialBlur = 10;
inline constexpr SkyColor materialFrost{1, 1, 1, 0.05};

}  // namespace quelt::design::SkyGlass
