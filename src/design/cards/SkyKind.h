// The kind of a title (anime, show, movie, game, other) with its symbol and
// its colour in a palette.
#pragma once

#include "tokens/SkyColor.h"
#include "tokens/SkyPalette.h"
#include "tokens/SkyRawValue.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <array>

namespace quelt::design {

enum class SkyKind { anime, show, movie, game, other };

}  // namespace quelt::design

template <>
struct quelt::RawTexts<quelt::design::SkyKind> {
    using SkyKind = design::SkyKind;
    using T = RawText<SkyKind>;
    static constexpr std::array table{T{SkyKind::anime, "anime"}, T{SkyKind::show, "show"},
                                      T{SkyKind::movie, "movie"}, T{SkyKind::game, "game"},
                                      T{SkyKind::other, "other"}};
};

namespace quelt::design {

namespace SkyKinds {
inline constexpr std::array allCases{SkyKind::anime, SkyKind::show, SkyKind::movie, SkyKind::game,
                                     SkyKind::other};
// The name of the kind's symbol.
QString symbol(SkyKind kind);
SkyColor color(SkyKind kind, const SkyPalette& palette);
}  // namespace SkyKinds

// The kinds as QML sees them: `PosterView { kind: SkyTitleKind.Movie }`
// (QML enumerators begin with a capital; the order is SkyKind's).
namespace SkyTitleKind {
Q_NAMESPACE
QML_ELEMENT
enum class Kind { Anime, Show, Movie, Game, Other };
Q_ENUM_NS(Kind)
// A number that is no kind (QML can assign any) is `other`.
constexpr SkyKind toKind(Kind kind) {
    const int index = static_cast<int>(kind);
    return index >= 0 && index <= static_cast<int>(Kind::Other) ? static_cast<SkyKind>(index)
                                                                : SkyKind::other;
}
}  // namespace SkyTitleKind

}  // namespace quelt::design
