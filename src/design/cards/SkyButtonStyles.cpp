/*
 * Maps the pressed and enabled flags to the opacities and scale of the two button styles.
 */
#include "cards/SkyButtonStyles.h"

namespace quelt::design::SkyButtonStyles {

SunLook sun(bool isPressed, bool isEnabled) {
    // The flags act independently: pressed and disabled together give 0.85, 0.98 and 0.5.
    return {isPressed ? 0.85 : 1.0, isPressed ? 0.98 : 1.0, isEnabled ? 1.0 : 0.5};
}

double softOpacity(bool isPressed, bool isEnabled) {
    if (isPressed) return 0.7;
    return isEnabled ? 1.0 : 0.5;
}

}  // namespace quelt::design::SkyButtonStyles
