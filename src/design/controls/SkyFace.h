// The ten text faces of panel text. A face is the system font at a text
// style's size (following the user's text size), a weight and a design, with
// the face's tracking and case.
#pragma once

#include "tokens/DynamicTypeSize.h"
#include "tokens/SkyRawValue.h"
#include "tokens/SkyScaledFont.h"
#include "tokens/SkyTextStyle.h"

#include <QFont>

#include <optional>

namespace quelt::design {

enum class SkyFace { hero, largeTitle, title, section, rowTitle, body, sub, eyebrow, time, button };

}  // namespace quelt::design

template <>
struct quelt::RawTexts<quelt::design::SkyFace> {
    using SkyFace = design::SkyFace;
    using T = RawText<SkyFace>;
    static constexpr std::array table{
        T{SkyFace::hero, "hero"},         T{SkyFace::largeTitle, "largeTitle"},
        T{SkyFace::title, "title"},       T{SkyFace::section, "section"},
        T{SkyFace::rowTitle, "rowTitle"}, T{SkyFace::body, "body"},
        T{SkyFace::sub, "sub"},           T{SkyFace::eyebrow, "eyebrow"},
        T{SkyFace::time, "time"},         T{SkyFace::button, "button"}};
};

namespace quelt::design {

namespace SkyFaces {

// What a face sets on its text.
struct Look {
    double size = 0;  // points
    int weight = 400;
    SkyScaledFont::Design design = SkyScaledFont::Design::standard;
    bool tabularDigits = false;
    double tracking = 0;  // points
    bool uppercase = false;
    bool operator==(const Look&) const = default;
};

// The face's own font (`SkyFace.font`): hero is a fixed 40 points without
// tabular digits; the others follow their text style.
Look font(SkyFace face, DynamicTypeSize size);
// The face as applied to text: hero scales from 40 points with the large
// title, hero and time get tabular digits, then tracking and case.
Look applied(SkyFace face, DynamicTypeSize size);
// The look as a QFont (pixel size = points; no rounded system face on Linux,
// so every design uses the system family).
QFont qFont(const Look& look);

inline constexpr double heroSize = 40;

}  // namespace SkyFaces

}  // namespace quelt::design
