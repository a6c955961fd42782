// One page of upcoming releases, the answer of "rel/upcoming". An event that
// fails to read is dropped; only a value that is not an object fails the
// page.
#pragma once

#include "releases/ReleaseEvent.h"

#include <QList>

namespace quelt {

struct UpcomingPage {
    QList<ReleaseEvent> items;
    std::optional<double> next;  // the `from` of the following page; none on the last

    bool operator==(const UpcomingPage&) const = default;

    static std::expected<UpcomingPage, QString> decode(
        const QJsonValue& v, bool prefersOriginal = ReleaseNames::prefersOriginal());
    QJsonObject encode() const;
};

}  // namespace quelt
