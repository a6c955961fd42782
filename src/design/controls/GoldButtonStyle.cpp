/*
 * Chooses the action button's colours, shadow, scale and opacities from its flags alone, with no
 * state kept.
 */
#include "controls/GoldButtonStyle.h"

#include "tokens/SkyGlassSolid.h"
#include "tokens/SkyInk.h"

namespace quelt::design::GoldButtonStyle {

Look look(bool isQuiet, bool glow, bool isEnabled, bool isPressed, bool reduceTransparency,
          DynamicTypeSize typeSize) {
    Look result;
    result.ink = isQuiet ? SkyInk::primary : SkyInk::onGold;
    if (!isQuiet) {
        result.fill = SkyInk::gold;
        result.border = SkyColor::clear();
    } else {
        result.material = !reduceTransparency;
        result.fill = reduceTransparency ? SkyGlassSolid::dark : SkyColor::clear();
        result.border = SkyColor::white(0.18);
    }
    result.shadowRadius = glow ? 16 : 10;
    result.shadowY = glow ? 8 : 4;
    // The quiet button still gets a shadow radius and offset, but its clear colour means glow
    // changes nothing visible.
    if (isQuiet)
        result.shadow = SkyColor::clear();
    else
        result.shadow = glow ? SkyInk::gold.withOpacity(0.35) : SkyColor::black(0.35);
    result.scale = isPressed ? 0.98 : 1.0;
    result.enabledOpacity = isEnabled ? 1.0 : 0.5;
    // A disabled button that is held down still shrinks to 0.98 but stays at 0.5; an enabled one
    // goes to 1 x 0.9 = 0.9.
    result.pressOpacity = isEnabled && isPressed ? 0.9 : 1.0;
    result.opacity = result.enabledOpacity * result.pressOpacity;
    result.showsIcon = !isAccessibilitySize(typeSize);
    return result;
}

}  // namespace quelt::design::GoldButtonStyle
