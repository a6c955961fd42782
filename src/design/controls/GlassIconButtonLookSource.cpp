#include "controls/GlassIconButtonLookSource.h"

#include "controls/GlassControls.h"

namespace quelt::design {

GlassIconButtonLookSource::GlassIconButtonLookSource(QObject* parent) : SkyLookSource(parent) {
    connect(this, &GlassIconButtonLookSource::inputsChanged, this,
            &GlassIconButtonLookSource::update);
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
    if (next == look_) return;
    look_ = next;
    emit lookChanged();
}

}  // namespace quelt::design
