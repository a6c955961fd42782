// The title a player's sources answer belongs to.
#pragma once

#include <QString>

namespace quelt {

struct PlayTitle {
    qint64 id = 0;
    QString name;
    QString kind;  // as the service names it; the player rules look for "anime"
    qint64 posterV = 0;

    bool operator==(const PlayTitle&) const = default;
};

}  // namespace quelt
