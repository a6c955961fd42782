// Another account's datagrams from the test's namespace to the host beyond
// the LAN's router, over IPv4 and IPv6, each once with its socket bound to
// the LAN's interface and once not, counted where they would land
// (CountedStreams.h).
#pragma once

#include "CountedStreams.h"
#include "NetworkSpaces.h"

#include <QString>

namespace vesk::tunnel::fixture {

class AccountStreams {
public:
    // `spaces`: their LAN made (TestLan::addLanWithAHostBeyond).
    explicit AccountStreams(NetworkSpaces& spaces);

    // The LAN's counters, then the senders. Empty on success, else why not.
    QString start();
    // The streams that reached the far host since the last reset(), with
    // how many datagrams each ("bound IPv4: 12"); empty when none did. The
    // counters unread count as a leak.
    QString leaks() const { return counted_.leaks(); }
    // Counts from now on.
    bool reset() { return counted_.reset(); }

private:
    NetworkSpaces& spaces_;
    quelt::test::CountedStreams counted_;
};

}  // namespace vesk::tunnel::fixture
