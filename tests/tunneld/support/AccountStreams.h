// Another account's datagrams on their way to the far host, counted where
// they would land: from the test's namespace, a process of an account with
// no privilege sends a datagram every few milliseconds on each stream (over
// IPv4 and IPv6 to the host beyond the LAN's router, each once with its
// socket bound to the LAN's interface, which needs no privilege, and once
// not), and the LAN's own firewall counts each stream as it arrives there,
// whatever answers it. A leak is judged by what arrives, never by a way the
// kernel names.
#pragma once

#include "NetworkSpaces.h"

#include <QMap>
#include <QString>

#include <sys/types.h>

#include <vector>

namespace vesk::tunnel::fixture {

class AccountStreams {
public:
    // `spaces`: their LAN made (TestLan::addLanWithAHostBeyond).
    explicit AccountStreams(NetworkSpaces& spaces) : spaces_(spaces) {}
    AccountStreams(const AccountStreams&) = delete;
    AccountStreams& operator=(const AccountStreams&) = delete;
    // The senders end.
    ~AccountStreams();

    // The LAN's counters, then the senders. Empty on success, else why not.
    QString start();
    // The streams that reached the far host since the last reset(), with
    // how many datagrams each ("bound IPv4: 12"); empty when none did. The
    // counters unread count as a leak.
    QString leaks() const;
    // Counts from now on.
    bool reset();

private:
    // What the LAN counted of each stream since it was made; empty when the
    // counters cannot be read.
    QMap<QString, qint64> counted() const;

    NetworkSpaces& spaces_;
    QMap<QString, qint64> base_;
    std::vector<pid_t> senders_;
};

}  // namespace vesk::tunnel::fixture
