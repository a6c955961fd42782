/*
 * Picks the glass colours from three flags, leaving the widths, radii and offset at the defaults
 * of Look.
 */
#include "shapes/SkyGlass.h"

#include "tokens/SkyGlassSolid.h"

namespace quelt::design::SkyGlass {

Look look(bool isRaised, bool reduceTransparency, bool increasedContrast) {
    Look result;
    // Reduce transparency takes precedence: on this path the fill is opaque-style solid and
    // increasedContrast has no effect.
    if (reduceTransparency) {
        result.material = false;
        result.fill = SkyGlassSolid::dark;
    } else {
        result.material = true;
        result.fill = navyTint.withOpacity(increasedContrast ? increasedContrastTintOpacity
                                                             : navyTint.opacity);
    }
    result.border = {SkyColor::white(0.30), SkyColor::white(0.06), SkyColor::white(0.10)};
    result.shadow = SkyColor::black(isRaised ? 0.22 : 0);
    return result;
}

}  // namespace quelt::design::SkyGlass
