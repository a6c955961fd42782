/*
 * Confirms that the light and dark palettes each hold exactly colorTokenCount entries, so 31 or 33
 * in either fails.
 */
#include "tokens/SkyTokens.h"

namespace quelt::design::SkyTokens {

bool validate(const QList<SkyColor>& lightValues, const QList<SkyColor>& darkValues) {
    return lightValues.size() == colorTokenCount && darkValues.size() == colorTokenCount;
}

bool validate() {
    return validate(SkyPalette::light().values(), SkyPalette::dark().values());
}

}  // namespace quelt::design::SkyTokens
