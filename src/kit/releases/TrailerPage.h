// One page of the trailer feed: its items, each title once, the total the
// server counts and the pointer to the following page.
#pragma once

#include "releases/TrailerItem.h"

#include <QList>

#include <expected>
#include <optional>

namespace quelt {

struct TrailerPage {
    QList<TrailerItem> items;
    qint64 total = 0;  // never below the number of items
    std::optional<qint64> next;

    TrailerPage() = default;
    // `total` is raised to the number of items; `next` is kept as given.
    TrailerPage(QList<TrailerItem> items, qint64 total, std::optional<qint64> next);

    bool operator==(const TrailerPage&) const = default;

    // Fails only when not an object: a bad item drops out, a repeated title
    // keeps its first item, and a "next" of 0 or below is no next page.
    static std::expected<TrailerPage, QString> decode(
        const QJsonValue& v, bool prefersOriginal = ReleaseNames::prefersOriginal());
};

}  // namespace quelt
