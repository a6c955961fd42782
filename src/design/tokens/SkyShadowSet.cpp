/*
 * Builds the light and the dark shadow set once each, on first use, and hands out references to
 * those shared objects.
 */
#include "tokens/SkyShadowSet.h"

namespace quelt::design {

const SkyShadowSet& SkyShadowSet::light() {
    // Filled by position: the rows are sm, lg, sun and onSky, each giving y, cssBlur and colour.
    // Reordering the struct's members would silently swap values.
    static const SkyShadowSet set{{2, 10, SkyColor::hex(0x0F285A, 0.10)},
                                  {8, 24, SkyColor::hex(0x0F285A, 0.16)},
                                  {6, 16, SkyColor::hex(0xE0AF2C, 0.32)},
                                  {1, 3, SkyColor::hex(0x0F285A, 0.40)}};
    return set;
}

const SkyShadowSet& SkyShadowSet::dark() {
    static const SkyShadowSet set{{2, 10, SkyColor::hex(0x000000, 0.30)},
                                  {8, 24, SkyColor::hex(0x000000, 0.40)},
                                  {6, 16, SkyColor::hex(0xE0AF2C, 0.24)},
                                  {1, 3, SkyColor::hex(0x000000, 0.45)}};
    return set;
}

const SkyShadowSet& SkyShadowSet::of(SkyTheme theme) {
    return theme == SkyTheme::dark ? dark() : light();
}

}  // namespace quelt::design
