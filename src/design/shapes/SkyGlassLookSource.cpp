/*
 * Turns the raised flag and two environment settings into a QML look: SkyGlass::look chooses the
 * values, update converts the colours and publish receives the result.
 */
#include "shapes/SkyGlassLookSource.h"

#include "shapes/SkyGlass.h"

namespace quelt::design {

SkyGlassLookSource::SkyGlassLookSource(QObject* parent) : SkyLookSource(parent) {
    // Gives the look real values from construction on, with isRaised_ still false.
    update();
}

void SkyGlassLookSource::update() {
    const SkyGlass::Look glass =
        SkyGlass::look(isRaised_, reduceTransparency(), increasedContrast());
    SkyGlassLook next;
    next.material = glass.material;
    next.fill = glass.fill.toQColor();
    next.border0 = glass.border[0].toQColor();
    next.border1 = glass.border[1].toQColor();
    next.border2 = glass.border[2].toQColor();
    next.borderWidth = glass.borderWidth;
    next.shadow = glass.shadow.toQColor();
    next.shadowRadius = glass.shadowRadius;
    next.shadowY = glass.shadowY;
    publish(std::move(next));
}

}  // namespace quelt::design
