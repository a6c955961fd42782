// One day of the release feed: the day's label as the answer gives it and
// its releases, a malformed release dropped.
#pragma once

#include "releases/ReleaseEvent.h"

#include <QList>

namespace quelt {

struct FeedDay {
    QString date;
    QList<ReleaseEvent> items;

    bool operator==(const FeedDay&) const = default;

    // Fails when not an object, "date" is not a string or "items" not an
    // array (missing or null give "" and no items).
    static std::expected<FeedDay, QString> decode(
        const QJsonValue& v, bool prefersOriginal = ReleaseNames::prefersOriginal());
    QJsonObject encode() const;
};

}  // namespace quelt
