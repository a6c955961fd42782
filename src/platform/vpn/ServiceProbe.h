// What the tunnel service at a socket tells of itself, decided by what it
// answers and never by the clock. A service that took the connection is
// running, however long its answer takes: the probe waits for it (and says
// so once it is slow). Only a socket that is not there, or that nobody
// serves, makes the service absent; a service that closes the connection
// unanswered again and again, or answers something other than a version,
// runs without telling its build.
#pragma once

#include "tunnel/TunnelWire.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vesk::platform::ServiceProbe {

struct Found {
    // A process serves the socket.
    bool runs = false;
    // Its version, when it told one this application can speak to.
    std::optional<quelt::TunnelWire::VersionReport> report;

    bool operator==(const Found&) const = default;
};

// After this long without an answer the service counts as slow: `slow` is
// called once, and the wait goes on.
inline constexpr int slowAfterMs = 5000;

// Asks the service at `socketPath` for its version and waits for the
// outcome. `slow` is called when the service took the connection but has
// not answered after slowAfterMs.
QCoro::Task<Found> ask(QString socketPath, std::function<void()> slow = {});

}  // namespace vesk::platform::ServiceProbe
