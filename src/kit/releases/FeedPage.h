// One page of the release feed, paged backwards in time: its days, and the
// cursor of the following page.
#pragma once

#include "releases/FeedDay.h"

#include <optional>

namespace quelt {

struct FeedPage {
    QList<FeedDay> days;
    std::optional<double> next;

    bool operator==(const FeedPage&) const = default;

    // The releases of every day in the order of the days; nothing is sorted
    // or merged.
    QList<ReleaseEvent> events() const;

    // "days" is required and read strictly: one failing day fails the page.
    static std::expected<FeedPage, QString> decode(
        const QJsonValue& v, bool prefersOriginal = ReleaseNames::prefersOriginal());
    // "next" only when there is a cursor.
    QJsonObject encode() const;
};

}  // namespace quelt
