/*
 * Maps each named face to a size, weight and design, and then to a QFont. font() gives the bare
 * face; applied() starts from it and adds tracking, uppercase, tabular digits and the scaled hero
 * size. qFont() turns the finished look into what Qt draws with.
 */
#include "controls/SkyFace.h"

namespace quelt::design::SkyFaces {

namespace {

constexpr int semibold = 600;
constexpr int bold = 700;
constexpr int regular = 400;

// Takes the size from the text style at the given text size and leaves digits, tracking and case
// plain for applied() to set.
Look styled(SkyTextStyle style, DynamicTypeSize size, int weight,
            SkyScaledFont::Design design = SkyScaledFont::Design::standard) {
    return {SkyTextStyles::size(style, size), weight, design, false, 0, false};
}

}  // namespace

Look font(SkyFace face, DynamicTypeSize size) {
    using D = SkyScaledFont::Design;
    switch (face) {
        case SkyFace::hero:
            // The bare hero keeps heroSize at any text size; only applied() scales it.
            return {heroSize, semibold, D::rounded, false, 0, false};
        case SkyFace::largeTitle:
            return styled(SkyTextStyle::largeTitle, size, bold);
        case SkyFace::title:
            return styled(SkyTextStyle::title2, size, bold);
        case SkyFace::section:
            return styled(SkyTextStyle::title3, size, semibold);
        case SkyFace::rowTitle:
            return styled(SkyTextStyle::callout, size, semibold);
        case SkyFace::body:
            return styled(SkyTextStyle::callout, size, regular);
        case SkyFace::sub:
            return styled(SkyTextStyle::footnote, size, regular);
        case SkyFace::eyebrow:
            return styled(SkyTextStyle::caption, size, semibold);
        case SkyFace::time:
            return styled(SkyTextStyle::callout, size, semibold, D::rounded);
        case SkyFace::button:
            return styled(SkyTextStyle::body, size, semibold);
    }
    // Reached only by a value outside the cases above, which then gets regular body text.
    return styled(SkyTextStyle::body, size, regular);
}

Look applied(SkyFace face, DynamicTypeSize size) {
    Look look = font(face, size);
    if (face == SkyFace::hero) {
        look.size = SkyScaledFont{heroSize, semibold, SkyScaledFont::Design::rounded,
                                  SkyTextStyle::largeTitle, true}
                        .scaledSize(size);
        look.tabularDigits = true;
    }
    if (face == SkyFace::time) look.tabularDigits = true;
    // Set for every face, so one that is not named here gets 0.
    look.tracking = face == SkyFace::largeTitle ? -0.6
                    : face == SkyFace::title    ? -0.3
                    : face == SkyFace::eyebrow  ? 1.1
                                                : 0;
    look.uppercase = face == SkyFace::eyebrow;
    return look;
}

QFont qFont(const Look& look) {
    QFont font;
    // Qt takes whole pixels above zero, so 16.5 becomes 17 and anything that rounds below 1
    // becomes 1.
    font.setPixelSize(qMax(1, int(std::lround(look.size))));
    font.setWeight(QFont::Weight(look.weight));
    // Absolute spacing adds the tracking as pixels, not as a percentage, so -0.6 draws the letters
    // closer by that much.
    font.setLetterSpacing(QFont::AbsoluteSpacing, look.tracking);
    font.setCapitalization(look.uppercase ? QFont::AllUppercase : QFont::MixedCase);
    if (look.design == SkyScaledFont::Design::monospaced) font.setStyleHint(QFont::Monospace);
    return font;
}

}  // namespace quelt::design::SkyFaces
