// The kinds every view of the connection names: the kind of its phase, what
// moves it, and the causes for which a running tunnel is started again. They stand apart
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

    // What moves the phase. Each event leads to one kind of phase, and only
    // from the kinds ConnectionPhase::after() allows.
    enum class PhaseEvent {
        attempt,            // a connect with a setup begins
        approvalWithdrawn,  // the user stops waiting for the approval
        attemptFailed,      // the connect road, the activation or the service refused
        attemptVoid,        // the start was not made and nothing failed
        awaitingApproval,   // the tunnel is down early in an attempt: the approval is due
        activating,         // the tunnel is down early in an attempt: the extension wakes
        attemptLost,        // the tunnel went down after an attempt's progress
        tunnelDown,         // the tunnel went down outside an attempt
        tunnelRising,       // the tunnel reports that it connects
        exitCheck,          // the tunnel is up: the exit check begins
        exitSeen,           // the exit check saw traffic leave by the tunnel
        exitMissing,        // the exit check gave up
        disconnected,       // the user's disconnect
        setupFound,         // a setup is stored where there was none
        setupMissing,       // no setup is stored (any more)
        setupReplaced,      // the failure was of a setup no longer stored
    };
    Q_ENUM(PhaseEvent)

    // Why a running tunnel is started again. A restart drops every open
    // connection of the user for a moment, so a running tunnel restarts
    // only for these causes and for the few requests that name the restart
    // themselves (RestartRule.h names them all).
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
