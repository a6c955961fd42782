// Which kind of titles a catalogue listing shows; sent as the query value
// "kind".
#pragma once

#include "RawValue.h"

#include <QJsonValue>

#include <optional>

namespace quelt {

enum class BrowseKind { all, anime, show, movie, game };

template <>
struct RawTexts<BrowseKind> {
    static constexpr std::array table{
        RawText<BrowseKind>{BrowseKind::all, "all"},
        RawText<BrowseKind>{BrowseKind::anime, "anime"},
        RawText<BrowseKind>{BrowseKind::show, "show"},
        RawText<BrowseKind>{BrowseKind::movie, "movie"},
        RawText<BrowseKind>{BrowseKind::game, "game"},
    };
};

// The raw value as a JSON string; any other value or text reads as nothing.
inline std::optional<BrowseKind> browseKindFromJson(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    return fromRawValue<BrowseKind>(v.toString());
}
inline QJsonValue toJson(BrowseKind kind) {
    return rawValue(kind);
}

}  // namespace quelt
