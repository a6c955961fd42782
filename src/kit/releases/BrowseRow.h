// One title of a catalogue page ("rel/browse", "rel/search"). Only
// "title_id" is required; every other field takes its default when missing,
// null, of another type or out of its plausible range.
#pragma once

#include "releases/ReleaseKind.h"
#include "releases/ReleaseNames.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

namespace quelt {

struct BrowseRow {
    qint64 titleID = 0;
    QString name;  // already chosen from "name" and "name_orig"
    ReleaseKind kind = ReleaseKind::other;
    std::optional<QDateTime> at;
    double rating = 0;
    std::optional<qint64> year;  // only a plausible release year
    qint64 posterVersion = 0;
    QString descr;
    bool mine = false;

    BrowseRow() = default;
    // Every field as given, except an implausible year, which becomes none.
    BrowseRow(qint64 titleID, QString name, ReleaseKind kind, std::optional<QDateTime> at,
              double rating, std::optional<qint64> year, qint64 posterVersion, QString descr,
              bool mine);

    bool operator==(const BrowseRow&) const = default;
    qint64 id() const { return titleID; }

    static std::expected<BrowseRow, QString> decode(
        const QJsonValue& v, bool prefersOriginal = ReleaseNames::prefersOriginal());
    // "at" is 0 without a date; "year" only when present; never "name_orig".
    QJsonObject encode() const;
};

}  // namespace quelt
