/*
 * Picks a pill's colours, word and type size from the arguments. The colours are fixed per tone,
 * while the size is scaled from a base with the user's text size.
 */
#include "cards/StatusPill.h"

#include "tokens/SkyInk.h"
#include "tokens/SkyScaledFont.h"
#include "tokens/SkyTextStyle.h"

#include <QCoreApplication>

namespace quelt::design::StatusPill {

Colors colors(Tone tone) {
    switch (tone) {
        case Tone::Ok:
            return {SkyColor::black(0.22), {0.45, 0.92, 0.62, 1}};
        case Tone::Sun:
            return {SkyColor::black(0.22), SkyInk::gold};
        case Tone::Bad:
            return {SkyColor::black(0.24), SkyInk::warning};
        case Tone::Paper:
            return {SkyColor::white(0.10), SkyInk::secondary};
        case Tone::Muted:
            break;
    }
    return {SkyColor::white(0.14), SkyInk::primary};
}

QString word(const QString& key, const std::optional<QString>& verbatim) {
    // A verbatim word skips the lookup. Otherwise the key is looked up as UTF-8, and translate()
    // returns the key itself when it finds no translation.
    const QString shown =
        verbatim ? *verbatim : QCoreApplication::translate("QueltDesign", key.toUtf8().constData());
    // Comes after the lookup, because the key must match the stored text exactly, case included.
    return shown.toUpper();
}

double wordSize(DynamicTypeSize size) {
    return SkyScaledFont{baseWordSize, 600, SkyScaledFont::Design::standard, SkyTextStyle::caption2,
                         false}
        .scaledSize(size);
}

}  // namespace quelt::design::StatusPill
