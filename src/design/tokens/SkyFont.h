// The thirteen text styles of the design tokens.
#pragma once

#include "tokens/SkyFontSpec.h"
#include "tokens/SkyRawValue.h"

namespace quelt::design {

// The enumerators take the values 0 to 12 in this order. Keep the table below in the same order
// and length when adding one.
enum class SkyFont {
    display,
    titleXL,
    titleL,
    titleM,
    body,
    bodyStrong,
    secondary,
    caption,
    eyebrow,
    button,
    hand,
    mono,
    numeric
};

}  // namespace quelt::design

// Stands before any use of the table, as a template specialisation must.
template <>
struct quelt::RawTexts<quelt::design::SkyFont> {
    using SkyFont = design::SkyFont;
    using T = RawText<SkyFont>;
    // The length is deduced from the rows. fromTwin takes it as its upper bound, so with one row
    // missing it would refuse numeric (12).
    static constexpr std::array table{
        T{SkyFont::display, "display"},     T{SkyFont::titleXL, "titleXL"},
        T{SkyFont::titleL, "titleL"},       T{SkyFont::titleM, "titleM"},
        T{SkyFont::body, "body"},           T{SkyFont::bodyStrong, "bodyStrong"},
        T{SkyFont::secondary, "secondary"}, T{SkyFont::caption, "caption"},
        T{SkyFont::eyebrow, "eyebrow"},     T{SkyFont::button, "button"},
        T{SkyFont::hand, "hand"},           T{SkyFont::mono, "mono"},
        T{SkyFont::numeric, "numeric"}};
};

namespace quelt::design {

SkyFontSpec spec(SkyFont font);

}  // namespace quelt::design
