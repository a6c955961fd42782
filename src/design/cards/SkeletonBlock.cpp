/*
 * Works out the placeholder's two colours and the place of its highlight band from the arguments
 * alone.
 */
#include "cards/SkeletonBlock.h"

#include <algorithm>

namespace quelt::design::SkeletonBlock {

SkyColor base(const SkyPalette& palette, SkyColorScheme scheme) {
    return scheme == SkyColorScheme::dark
               ? palette.paper2
               : palette.accentSoft.withOpacity(palette.accentSoft.opacity * 0.75);
}

SkyColor bandWhite(SkyColorScheme scheme) {
    return SkyColor::white(scheme == SkyColorScheme::dark ? 0.07 : 0.85);
}

Band band(double width, bool run) {
    // The lower bound keeps the band from vanishing: a width of 0 gives a band 0.7 wide.
    const double w = std::max(1.0, width);
    // For a width of 200 the band is 140 wide and goes from -140, just outside the leading edge,
    // to 200.
    return {0.7 * w, run ? w : -0.7 * w};
}

}  // namespace quelt::design::SkeletonBlock
