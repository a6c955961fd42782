// One game's programs and the region its traffic goes through.
#pragma once

#include <QString>
#include <QStringList>

namespace quelt {

struct GameRoute {
    // Process names, or absolute folder paths ending in "/" (every program
    // started from inside that folder).
    QStringList programs;
    // "ru", "eu", "asia" or "auto".
    QString region;

    bool operator==(const GameRoute&) const = default;
};

}  // namespace quelt
