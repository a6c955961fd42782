/*
 * Computes the looks of the icon button, the chip and the notice as plain values, from the flags
 * passed in and with no state kept between calls. Fields not set here keep the defaults of their
 * struct. Under reduce transparency a solid dark fill takes the place of the material.
 */
#include "controls/GlassControls.h"

#include "tokens/SkyGlassSolid.h"
#include "tokens/SkyInk.h"
#include "tokens/SkyScaledFont.h"

#include <QString>

#include <algorithm>

namespace quelt::design::GlassControls {

IconButtonLook iconButton(bool isEnabled, bool reduceTransparency, DynamicTypeSize typeSize) {
    IconButtonLook look;
    // The cap is applied before scaling, so sizes above xxLarge give the same icon as xxLarge,
    // while circle and hit stay at 40 and 44.
    look.iconSize =
        SkyScaledFont{15, 600, SkyScaledFont::Design::standard, SkyTextStyle::body, false}
            .scaledSize(std::min(typeSize, iconSizeCap));
    look.ink = SkyInk::primary;
    look.opacity = isEnabled ? 1.0 : 0.35;
    look.material = !reduceTransparency;
    look.fill = reduceTransparency ? SkyGlassSolid::dark : SkyColor::clear();
    look.border = SkyColor::white(reduceTransparency ? 0.22 : 0.18);
    return look;
}

ChipLook chip(bool isSelected, bool reduceTransparency) {
    ChipLook look;
    look.ink = isSelected ? SkyInk::onGold : SkyInk::primary;
    if (isSelected) {
        look.fill = SkyInk::gold;
        look.border = SkyColor::white(0);
    } else {
        look.material = !reduceTransparency;
        look.fill = reduceTransparency ? SkyGlassSolid::dark : SkyColor::white(0.04);
        look.border = SkyColor::white(0.16);
    }
    return look;
}

NoticeLook notice() {
    NoticeLook look;
    look.symbolInk = SkyInk::gold;
    look.titleInk = SkyInk::primary;
    look.textInk = SkyInk::secondary;
    return look;
}

bool showsText(const QString& text) {
    return !text.isEmpty();
}

}  // namespace quelt::design::GlassControls
