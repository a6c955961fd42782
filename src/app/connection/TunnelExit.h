// The exit in use: the node the service saw the traffic come from, and the
// round-trip time of one exchange with it.
#pragma once

#include <QString>

namespace vesk {

struct TunnelExit {
    QString node;
    int ms = 0;  // milliseconds; 0 when it could not be measured

    bool operator==(const TunnelExit&) const = default;
};

}  // namespace vesk
