/*
 * Combines the block's width with the environment into one complete look, built afresh on each
 * update and then published.
 */
#include "cards/SkeletonLookSource.h"

#include "cards/SkeletonBlock.h"
#include "tokens/SkyMotionTokens.h"

namespace quelt::design {

SkeletonLookSource::SkeletonLookSource(QObject* parent) : SkyLookSource(parent) {
    // Makes a first look from the defaults; inside a constructor the call runs this class's own
    // update().
    update();
}

void SkeletonLookSource::update() {
    const SkyColorScheme scheme = colorScheme();
    const auto rest = SkeletonBlock::band(blockWidth_, false);
    const SkyColor white = SkeletonBlock::bandWhite(scheme);
    SkeletonLook next;
    next.base = SkeletonBlock::base(palette(), scheme).toQColor();
    next.bandWhite = white.toQColor();
    // Keeps the white's own channels and drops only the opacity, so a blend between the two
    // colours changes in alpha alone.
    next.bandClear = white.withOpacity(0).toQColor();
    next.bandWidth = rest.width;
    next.restX = rest.x;
    next.sweptX = SkeletonBlock::band(blockWidth_, true).x;
    next.sweeps = !reduceMotion();
    next.sweepDuration = SkyMotionTokens::ms(SkeletonBlock::sweepSeconds);
    publish(std::move(next));
}

}  // namespace quelt::design
