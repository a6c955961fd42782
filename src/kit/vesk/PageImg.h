// One page picture of a drawn chapter.
#pragma once

#include <QHash>
#include <QString>

namespace quelt {

struct PageImg {
    QString src;
    qint64 w = 0;
    qint64 h = 0;

    // Width over height; 2/3 (a portrait page) when either side is unknown.
    double ratio() const { return w > 0 && h > 0 ? double(w) / double(h) : 2.0 / 3.0; }

    friend bool operator==(const PageImg& a, const PageImg& b);
};

// Consistent with the canonical equality of `src`.
size_t qHash(const PageImg& page, size_t seed = 0);

}  // namespace quelt
