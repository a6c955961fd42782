/*
 * Turns the icon button's enabled flag and the environment's settings into the value QML reads,
 * through GlassControls::iconButton.
 */
#include "controls/GlassIconButtonLookSource.h"

#include "controls/GlassControls.h"

namespace quelt::design {

GlassIconButtonLookSource::GlassIconButtonLookSource(QObject* parent) : SkyLookSource(parent) {
    // Builds a first look at once, so the zero sizes of a default GlassIconButtonLook are not what
    // starts out.
    update();
}

void GlassIconButtonLookSource::update() {
    const auto button = GlassControls::iconButton(isEnabled_, reduceTransparency(), typeSize());
    GlassIconButtonLook next;
    next.iconSize = button.iconSize;
    next.iconWeight = button.iconWeight;
    next.ink = button.ink.toQColor();
    next.circle = button.circle;
    next.hit = button.hit;
    next.opacity = button.opacity;
    next.material = button.material;
    next.fill = button.fill.toQColor();
    next.border = button.border.toQColor();
    publish(std::move(next));
}

}  // namespace quelt::design
