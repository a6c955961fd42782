// A capsule with a coloured dot and a short upper-case word that states a
// status in one of five tones. Its colours depend on the tone alone: neither
// the palette nor the colour scheme changes them.
#pragma once

#include "tokens/DynamicTypeSize.h"
#include "tokens/SkyColor.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <optional>

namespace quelt::design {

namespace StatusPillTone {
Q_NAMESPACE
QML_ELEMENT
enum class Tone { Ok, Muted, Sun, Bad, Paper };
Q_ENUM_NS(Tone)
}  // namespace StatusPillTone

namespace StatusPill {

using Tone = StatusPillTone::Tone;

struct Colors {
    SkyColor background;
    SkyColor foreground;  // the dot and the word
    bool operator==(const Colors&) const = default;
};
// A number that is no tone (QML can assign any) reads as `muted`.
Colors colors(Tone tone);

// The word shown: the verbatim word when there is one (even ""), else the
// design's text for `key`; upper-cased either way.
QString word(const QString& key, const std::optional<QString>& verbatim);
// 10.5 points relative to caption 2.
inline constexpr double baseWordSize = 10.5;
double wordSize(DynamicTypeSize size);

inline constexpr double tracking = 0.9;
inline constexpr double dotSize = 7;
inline constexpr double spacing = 6;
inline constexpr double horizontalPadding = 10;
inline constexpr double verticalPadding = 5;
inline constexpr double minimumHeight = 24;

}  // namespace StatusPill

}  // namespace quelt::design
