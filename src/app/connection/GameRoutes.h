// The games' routes the booster last worked out: what every tunnel start
// writes into the core configuration, and whether a game is in play (a
// change then waits for its end before the tunnel restarts). The booster
// announces a new value at the end of a detection pass; the connection
// model holds the last one.
#pragma once

#include "core/GameRoute.h"

#include <QList>
#include <QMetaType>

namespace vesk {

struct GameRoutes {
    // Empty: the configuration starts as it is stored.
    QList<quelt::GameRoute> routes;
    bool inPlay = false;

    bool operator==(const GameRoutes&) const = default;
};

}  // namespace vesk

Q_DECLARE_METATYPE(vesk::GameRoutes)
