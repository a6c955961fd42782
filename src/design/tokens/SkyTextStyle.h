// The platform's text styles whose sizes follow the user's text size.
#pragma once

#include "tokens/DynamicTypeSize.h"
#include "tokens/SkyRawValue.h"

namespace quelt::design {

enum class SkyTextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2
};

}  // namespace quelt::design

template <>
struct quelt::RawTexts<quelt::design::SkyTextStyle> {
    using SkyTextStyle = design::SkyTextStyle;
    using T = RawText<SkyTextStyle>;
    static constexpr std::array table{
        T{SkyTextStyle::largeTitle, "largeTitle"}, T{SkyTextStyle::title, "title"},
        T{SkyTextStyle::title2, "title2"},         T{SkyTextStyle::title3, "title3"},
        T{SkyTextStyle::headline, "headline"},     T{SkyTextStyle::body, "body"},
        T{SkyTextStyle::callout, "callout"},       T{SkyTextStyle::subheadline, "subheadline"},
        T{SkyTextStyle::footnote, "footnote"},     T{SkyTextStyle::caption, "caption"},
        T{SkyTextStyle::caption2, "caption2"}};
};

namespace quelt::design {

namespace SkyTextStyles {
// The style's size in points at the standard text size (the desktop panel's
// sizes: body 13, callout 12, large title 26, ...).
double baseSize(SkyTextStyle style);
// How much the style grows or shrinks at a text size, relative to `large`.
double scale(SkyTextStyle style, DynamicTypeSize size);
// The style's size in points at a text size.
double size(SkyTextStyle style, DynamicTypeSize size);
}  // namespace SkyTextStyles

}  // namespace quelt::design
