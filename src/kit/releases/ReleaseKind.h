// What a release brings out: an anime episode, a series episode, a film, a
// game, or something else.
#pragma once

#include "RawValue.h"

#include <QJsonValue>

#include <optional>

namespace quelt {

enum class ReleaseKind { anime, show, movie, game, other };

template <>
struct RawTexts<ReleaseKind> {
    static constexpr std::array table{
        RawText<ReleaseKind>{ReleaseKind::anime, "anime"},
        RawText<ReleaseKind>{ReleaseKind::show, "show"},
        RawText<ReleaseKind>{ReleaseKind::movie, "movie"},
        RawText<ReleaseKind>{ReleaseKind::game, "game"},
        RawText<ReleaseKind>{ReleaseKind::other, "other"},
    };
};

// The JSON form is the raw value. A string that names no kind (a misspelt or
// capitalised one) reads as `other`, so a new kind from the service never
// drops a release; a value that is not a string gives nothing.
std::optional<ReleaseKind> releaseKindFromJson(const QJsonValue& v);
inline QJsonValue toJson(ReleaseKind kind) {
    return rawValue(kind);
}

}  // namespace quelt
