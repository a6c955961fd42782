// The direct latency probe of one entrance, used while the tunnel is off:
// opens a connection straight to the entrance (plain TCP, or TLS when the
// entrance speaks it), takes the round trip of the TCP handshake as the
// kernel measured it, and drops the connection without sending anything
// after the handshake.
#pragma once

#include "core/XrayConfig.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace vesk::EntrancePinger {

// The latency in whole milliseconds (at least 1), or nothing when the
// entrance could not be reached within `timeout` seconds. A refused or failed
// connection gives nothing at once. The port is clamped to 0…65535.
QCoro::Task<std::optional<int>> measure(quelt::XrayConfig::ProbeTarget target, double timeout);

// The milliseconds of one exchange from a handshake round trip in seconds,
// rounded half away from zero; nothing when there is no round trip or it
// rounds to 0 or less.
std::optional<int> oneExchange(std::optional<double> roundTripSeconds);

// Milliseconds of wall time (seconds × 1000, truncated), at least 1.
int wallMs(double seconds);

}  // namespace vesk::EntrancePinger
