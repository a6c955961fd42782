/*
 * Builds a poster's look from its title, kind, width and display scale together with the current
 * palette, and publishes it whole. Ink, ground, kind and line colours follow the palette, while
 * veil and shadow are black at fixed opacities.
 */
#include "cards/PosterLookSource.h"

#include "cards/PosterView.h"
#include "tokens/SkyMotionTokens.h"

namespace quelt::design {

PosterLookSource::PosterLookSource(QObject* parent) : SkyLookSource(parent) {
    update();
}

void PosterLookSource::update() {
    const SkyPalette& colors = palette();
    PosterLook next;
    next.initial = PosterView::initial(title_);
    // The default width of 0 still gives a letter of 14, the minimum; from about 30.4 upwards,
    // 0.46 of the width takes over.
    next.letterSize = PosterView::letterSize(posterWidth_);
    next.letterMinimumScale = PosterView::letterShrink;
    // Multiplies the ink's own opacity instead of replacing it: 0.8 becomes 0.44.
    next.letterColor =
        colors.ink.withOpacity(colors.ink.opacity * PosterView::letterOpacity).toQColor();
    next.ground = colors.paper2.toQColor();
    const SkyColor kind = SkyKinds::color(SkyTitleKind::toKind(kind_), colors);
    next.kindColor = kind.withOpacity(kind.opacity * PosterView::kindOpacity).toQColor();
    next.line = colors.line.toQColor();
    next.hairline = PosterView::hairline(scale_);
    next.veil = SkyColor::black(PosterView::veilOpacity).toQColor();
    next.shadow = SkyColor::black(PosterView::shadowOpacity).toQColor();
    next.shadowRadius = PosterView::shadowRadius(posterWidth_);
    next.shadowY = PosterView::shadowY;
    next.fadeDuration = SkyMotionTokens::ms(PosterView::fadeSeconds);
    publish(std::move(next));
}

}  // namespace quelt::design
