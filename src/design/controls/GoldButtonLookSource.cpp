/*
 * Feeds the four inputs and the environment's transparency and text size through
 * GoldButtonStyle::look, then repacks the result for QML and publishes it.
 */
#include "controls/GoldButtonLookSource.h"

#include "controls/GoldButtonStyle.h"
#include "tokens/SkyMotionTokens.h"

namespace quelt::design {

GoldButtonLookSource::GoldButtonLookSource(QObject* parent) : SkyLookSource(parent) {
    // The members already have their initial values here, so the first look is that of an enabled,
    // unpressed gold button.
    update();
}

void GoldButtonLookSource::update() {
    const auto style = GoldButtonStyle::look(isQuiet_, glow_, isEnabled_, isPressed_,
                                             reduceTransparency(), typeSize());
    GoldButtonLook next;
    next.ink = style.ink.toQColor();
    next.material = style.material;
    next.fill = style.fill.toQColor();
    next.border = style.border.toQColor();
    next.shadow = style.shadow.toQColor();
    next.shadowRadius = style.shadowRadius;
    next.shadowY = style.shadowY;
    next.scale = style.scale;
    next.opacity = style.opacity;
    next.enabledOpacity = style.enabledOpacity;
    next.pressOpacity = style.pressOpacity;
    next.showsIcon = style.showsIcon;
    // The measures from here on do not depend on the inputs, so they come straight from the
    // style's constants.
    next.horizontalPadding = GoldButtonStyle::horizontalPadding;
    next.verticalPadding = GoldButtonStyle::verticalPadding;
    next.minimumHeight = GoldButtonStyle::minimumHeight;
    next.borderWidth = GoldButtonStyle::borderWidth;
    next.pressDuration = SkyMotionTokens::ms(GoldButtonStyle::pressSeconds);
    publish(std::move(next));
}

}  // namespace quelt::design
