/*
 * Gives each text style its typeface, weight and metrics, building a new spec on every call.
 */
#include "tokens/SkyFont.h"

namespace quelt::design {

SkyFontSpec spec(SkyFont font) {
    // Fixes hasTabularFigures at false, so a style that needs tabular figures or has no size
    // cannot be built through it.
    const auto make = [](const char* family, int weight, double size, double lineHeight,
                         double trackingEm, bool upper, const char* postScript) {
        return SkyFontSpec{
            QString::fromLatin1(family),    weight, size, lineHeight, trackingEm, upper, false,
            QString::fromLatin1(postScript)};
    };
    // There is no default case, so a compiler that warns about unhandled enumerators points at a
    // newly added style. Without a case of its own, that style would get the numeric spec below.
    switch (font) {
        case SkyFont::display:
            return make("Rubik", 800, 44, 46, -0.02, false, "Rubik-ExtraBold");
        case SkyFont::titleXL:
            return make("Rubik", 800, 34, 38, -0.01, false, "Rubik-ExtraBold");
        case SkyFont::titleL:
            return make("Rubik", 800, 26, 30, -0.01, false, "Rubik-ExtraBold");
        case SkyFont::titleM:
            return make("Nunito", 800, 20, 25, 0, false, "Nunito-ExtraBold");
        case SkyFont::body:
            return make("Nunito", 600, 16, 23, 0, false, "Nunito-SemiBold");
        case SkyFont::bodyStrong:
            return make("Nunito", 800, 16, 22, 0, false, "Nunito-ExtraBold");
        case SkyFont::secondary:
            return make("Nunito", 600, 14, 20, 0, false, "Nunito-SemiBold");
        case SkyFont::caption:
            return make("Nunito", 700, 12.5, 17, 0, false, "Nunito-Bold");
        case SkyFont::eyebrow:
            // The 0.1 is a fraction of the size: tracking() gives 11 * 0.1 = 1.1 points.
            return make("Nunito", 800, 11, 14, 0.1, true, "Nunito-ExtraBold");
        case SkyFont::button:
            return make("Nunito", 800, 17, 20, 0, false, "Nunito-ExtraBold");
        case SkyFont::hand:
            return make("Caveat", 700, 22, 26, 0, false, "Caveat-Bold");
        case SkyFont::mono:
            return make("JetBrains Mono", 500, 13, 18, 0, false, "JetBrainsMono-Medium");
        case SkyFont::numeric:
            break;
    }
    // Size and line height stay empty here, so code that reads them must handle the missing value,
    // and tracking() is 0.
    return SkyFontSpec{QStringLiteral("Rubik"),     700, std::nullopt, std::nullopt, 0, false, true,
                       QStringLiteral("Rubik-Bold")};
}

}  // namespace quelt::design
