// The loading placeholder: a rounded block in a quiet palette colour with a
// soft highlight band that sweeps across it, leading to trailing edge, every
// 1.3 s; a plain block under reduce motion.
#pragma once

#include "tokens/SkyColor.h"
#include "tokens/SkyPalette.h"
#include "tokens/SkyTheme.h"

namespace quelt::design::SkeletonBlock {

// paper2 in the dark scheme, else accentSoft at 0.75.
SkyColor base(const SkyPalette& palette, SkyColorScheme scheme);
// The band's white: nearly invisible in the dark scheme, bright otherwise.
SkyColor bandWhite(SkyColorScheme scheme);

struct Band {
    double width = 0;  // 0.7 x w
    double x = 0;      // -0.7 x w before the sweep, w after it
    bool operator==(const Band&) const = default;
};
// The band of a block `width` wide (w is at least 1) at rest or swept.
Band band(double width, bool run);
inline constexpr double sweepSeconds = 1.3;

}  // namespace quelt::design::SkeletonBlock
