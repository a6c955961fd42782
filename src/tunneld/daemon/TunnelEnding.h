// Why the service gave up a start, or ended a tunnel the user had not
// asked to end: the code a refused start carries on the wire, and the
// sentence the application shows, which says what the user can do.
#pragma once

#include "tunnel/TunnelWire.h"

#include <QString>

namespace vesk::tunnel {

class TunnelEnding {
public:
    enum class Cause {
        coreMissing,     // the core program is gone, or someone else could replace it
        interfaceBusy,   // another program's interface has the tunnel's name
        noFirewall,      // the table that keeps traffic in the tunnel cannot be written
        routesRefused,   // the system refused the tunnel's interface, rules or routes
        deviceUnopened,  // the tunnel's device cannot be opened for the core
        coreSilent,      // the core started but never brought the tunnel up
        coreFailed,      // the core ended before the tunnel came up
        coreStopped,     // the core ended while the tunnel was up
        deviceLost,      // someone set the tunnel's device down or deleted it while it was up
    };

    explicit TunnelEnding(Cause cause) : cause_(cause) {}

    Cause cause() const { return cause_; }
    quelt::TunnelWire::ErrorCode code() const;
    // The user's sentence, in Russian.
    QString words() const;
    // A start's refusal with these words.
    QJsonObject refusal() const { return quelt::TunnelWire::refusal(code(), words()); }

    bool operator==(const TunnelEnding&) const = default;

private:
    Cause cause_;
};

}  // namespace vesk::tunnel
