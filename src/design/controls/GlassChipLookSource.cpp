/*
 * Asks GlassControls for the chip that fits the selection and reduce transparency, then copies it
 * into a look with QColor colours.
 */
#include "controls/GlassChipLookSource.h"

#include "controls/GlassControls.h"
#include "tokens/SkyTextStyle.h"

namespace quelt::design {

GlassChipLookSource::GlassChipLookSource(QObject* parent) : SkyLookSource(parent) {
    // Publishes a look for the default inputs before QML sets any.
    update();
}

void GlassChipLookSource::update() {
    const auto chip = GlassControls::chip(isSelected_, reduceTransparency());
    GlassChipLook next;
    next.symbolSize = chip.symbolSize;
    next.weight = chip.weight;
    next.spacing = chip.spacing;
    next.horizontalPadding = chip.horizontalPadding;
    next.minimumHeight = chip.minimumHeight;
    next.ink = chip.ink.toQColor();
    next.material = chip.material;
    next.fill = chip.fill.toQColor();
    next.border = chip.border.toQColor();
    // The text size comes from the subheadline style, not from the chip, which knows nothing of
    // the user's text size.
    next.textSize = SkyTextStyles::size(SkyTextStyle::subheadline, typeSize());
    publish(std::move(next));
}

}  // namespace quelt::design
