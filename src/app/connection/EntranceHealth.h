// The proxy core's measurements of one entrance, as the tunnel extension
// reports them.
#pragma once

#include <optional>

namespace vesk {

struct EntranceHealth {
    bool alive = false;          // the core counts the entrance as reachable
    int ms = 0;                  // a latency in milliseconds
    int rtt = 0;                 // a round-trip time in milliseconds
    int tried = 0;               // probes the core made
    int failed = 0;              // probes that failed
    std::optional<double> loss;  // share of lost probes, when the core gives one

    bool operator==(const EntranceHealth&) const = default;
};

}  // namespace vesk
