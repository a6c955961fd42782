// Why a tunnel is held closed without its core (a kept-on one, or one a
// restart of the application's holds), in the sentence the panel shows
// under the status: what holds it, and what the user can do. Such a tunnel
// never opens by itself, so each sentence says what ends the wait.
#pragma once

#include "TunnelEnding.h"
#include "document/PrepareFailure.h"

#include <QString>

namespace vesk::tunnel::HeldClosed {

// The saved start that this service refuses (a stricter build than the one
// that took it): it waits for the user's own connect, or for keep-on to be
// turned off.
QString keptStartRefused(const PrepareFailure& refusal);

// The start that followed a restart's stop failed (`why`: the sentence it
// failed with): the lock stands as it did through the restart, until a
// start comes up, the user stops, or keep-on is turned off.
QString restartFailed(const QString& why);

// The core ended (`why`: it stopped while up, ended before it came up,
// never came up in time, or was ended since someone set its device down or
// deleted it) and is started again; `attempt` counts the
// restarts since the tunnel was last up, from 1.
QString coreRetrying(TunnelEnding::Cause why, int attempt);

}  // namespace vesk::tunnel::HeldClosed
