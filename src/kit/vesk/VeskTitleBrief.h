// A title card of the cinema's lists.
#pragma once

#include <QString>

#include <optional>

namespace quelt {

struct VeskTitleBrief {
    qint64 id = 0;
    QString name;
    QString kind;
    double rating = 0;
    qint64 posterV = 0;
    std::optional<qint64> year;  // positive only
    qint64 at = 0;               // as the service sends it

    bool operator==(const VeskTitleBrief&) const = default;

    // The card's poster at width 320.
    QString posterPath() const;
};

}  // namespace quelt
