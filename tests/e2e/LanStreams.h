// Another account's sends, counted where they would land. The test's
// network namespace gets a LAN: a veth pair whose far end lies in a
// namespace of its own, where the router 192.168.77.1 (2001:db8:77::1) is
// the test namespace's gateway and resolver, and a far host 198.51.100.77
// (2001:db8:99::77) lies beyond it. An account with no privilege sends a
// datagram every few milliseconds on each stream: to the far host over IPv4
// and IPv6 and to the LAN's resolver on port 53, each once with its socket
// bound to the LAN's interface (SO_BINDTODEVICE, which needs no privilege)
// and once not. The LAN's own firewall counts each stream's datagrams as
// they arrive there, whatever answers them (CountedStreams.h).
#pragma once

#include "CountedStreams.h"

#include <QString>

#include <sys/types.h>

#include <optional>

namespace vesk::e2e {

class LanStreams {
public:
    LanStreams() = default;
    LanStreams(const LanStreams&) = delete;
    LanStreams& operator=(const LanStreams&) = delete;
    // The senders end; the LAN goes with its namespace.
    ~LanStreams();

    // Makes the LAN and starts the streams. Empty on success, else why not.
    QString start();

    // Whether every stream ("bound IPv4", "unbound LAN resolver", ...)
    // reached the LAN since the last reset().
    bool allArrived() const { return counted_ && counted_->allArrived(); }
    // The streams that reached the LAN since the last reset(), with how
    // many datagrams each; empty when none did.
    QString leaks() const;
    bool reset() { return counted_ && counted_->reset(); }

private:
    pid_t lan_ = 0;
    // Once the LAN is made; the senders end before the LAN goes.
    std::optional<quelt::test::CountedStreams> counted_;
};

}  // namespace vesk::e2e
