// Today's releases, a malformed release dropped.
#pragma once

#include "releases/ReleaseEvent.h"

#include <QList>

namespace quelt {

struct TodayList {
    QList<ReleaseEvent> items;

    bool operator==(const TodayList&) const = default;

    // Fails when not an object or "items" is neither an array nor null.
    static std::expected<TodayList, QString> decode(
        const QJsonValue& v, bool prefersOriginal = ReleaseNames::prefersOriginal());
    QJsonObject encode() const;
};

}  // namespace quelt
