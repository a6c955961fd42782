// The kinds every view of the connection names: the kind of its phase and
// the causes for which a running tunnel is started again. They stand apart
// from the model so that the views the owner and the booster hold it by can
// name them without the model.
#pragma once

#include <QObject>

namespace vesk {

struct ConnectionKinds {
    Q_GADGET

public:
    enum class PhaseKind { on, failed, noSetup, off, approving, starting };
    Q_ENUM(PhaseKind)

    // Why a running tunnel is started again. A restart drops every open
    // connection of the user for a moment, so a running tunnel restarts
    // only for these causes and for the few requests that name the restart
    // themselves (the restart rule in ConnectionModel.h names them all).
    enum class RestartCause {
        gamesSwitch,   // games routing switched on or off
        region,        // a game's region chosen; waits while a game is in play
        ownGameAdded,  // an own game added or chosen again, which must be routed
                       // at once, while the running start does not route it
        setupChanged,  // the stored setup differs from the running one
    };
    Q_ENUM(RestartCause)
};

}  // namespace vesk
