// A link from a reader title to a title of the cinema.
#pragma once

#include <QString>

namespace quelt {

struct AnimeOf {
    qint64 titleID = 0;
    qint64 v = 0;  // as the service sends it
    QString name;
    QString label;

    friend bool operator==(const AnimeOf& a, const AnimeOf& b);
};

}  // namespace quelt
