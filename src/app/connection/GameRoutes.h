// The games' routes the booster last worked out: what every tunnel start
// writes into the core configuration, and whether a game is in play (a
// region restart waits for its end). The booster announces a new value
// whenever its routes or its game in play change; the connection model
// holds the last one and never restarts for it alone.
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
