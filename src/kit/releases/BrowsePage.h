// One page of catalogue rows, the answer of "rel/browse" and "rel/search".
// A row that fails to read is dropped; only a value that is not an object
// fails the page.
#pragma once

#include "releases/BrowseRow.h"

#include <QList>

namespace quelt {

struct BrowsePage {
    QList<BrowseRow> rows;
    std::optional<qint64> next;  // where the following page starts; none on the last

    bool operator==(const BrowsePage&) const = default;

    static std::expected<BrowsePage, QString> decode(
        const QJsonValue& v, bool prefersOriginal = ReleaseNames::prefersOriginal());
    QJsonObject encode() const;
};

}  // namespace quelt
