/*
 * Resolves the type size once, then looks up each style at it. The values follow the order of the
 * fields, since braces fill them by position and all are doubles.
 */
#include "PanelFonts.h"

#include "tokens/SkyTextStyle.h"
#include "tokens/SkyType.h"

namespace vesk {

PanelFonts PanelFonts::at(quelt::design::SkyTextSizeKind::Size textSize) {
    using quelt::design::SkyTextStyle;
    const auto type = quelt::design::SkyType::typeSize(textSize);
    const auto size = [type](SkyTextStyle style) {
        return quelt::design::SkyTextStyles::size(style, type);
    };
    return {size(SkyTextStyle::title3), size(SkyTextStyle::headline), size(SkyTextStyle::body),
            size(SkyTextStyle::callout), size(SkyTextStyle::caption)};
}

}  // namespace vesk
