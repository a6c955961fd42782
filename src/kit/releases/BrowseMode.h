// The ordering of a catalogue listing: popular, new, or coming soon; sent as
// the query value "mode".
#pragma once

#include "RawValue.h"

#include <QJsonValue>

#include <optional>

namespace quelt {

enum class BrowseMode { pop, new_, soon };

template <>
struct RawTexts<BrowseMode> {
    static constexpr std::array table{
        RawText<BrowseMode>{BrowseMode::pop, "pop"},
        RawText<BrowseMode>{BrowseMode::new_, "new"},
        RawText<BrowseMode>{BrowseMode::soon, "soon"},
    };
};

// The raw value as a JSON string; any other value or text reads as nothing.
inline std::optional<BrowseMode> browseModeFromJson(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    return fromRawValue<BrowseMode>(v.toString());
}
inline QJsonValue toJson(BrowseMode mode) {
    return rawValue(mode);
}

}  // namespace quelt
