// Sends of the accounts of the test's namespace, each by the fake core run
// as that account: whether it is answered, and a datagram of root's that
// the tunnel's device hands the core. Leaks are judged by what arrives.
#pragma once

#include "ServiceUnderTest.h"

#include <QList>
#include <QStringList>

#include <sys/types.h>

namespace vesk::tunnel::fixture {

// Another local account, with no name and no privilege.
constexpr uid_t otherAccount = 12345;

// One send: an account's socket, bound to `device` or not ("-"), to
// `address` at `port` over `protocol` ("tcp", "udp").
struct Probe {
    uid_t uid;
    QString device;
    QString protocol;
    QString address;
    int port;
};

class AccountSends {
public:
    AccountSends(NetworkSpaces& spaces, ServiceUnderTest& service)
        : spaces_(spaces), running_(service) {}

    // Whether the account `uid`, its socket bound to `device` (none for
    // "-"), is answered by `address` at `port`. With `via`, each packet
    // names its way through it first (a segment-routing header).
    bool reaches(uid_t uid, const QString& device, const QString& protocol, const QString& address,
                 int port, const QString& via = {});
    // What `reaches` answers for each probe, all asked at once: a probe
    // that is not answered takes its two seconds only once.
    QList<bool> reachEach(const QList<Probe>& probes);
    // The probes answered, each as "device protocol address:port".
    QStringList reaching(const QList<Probe>& probes);
    // Another account's sockets, bound to the LAN or not when `bound`, that
    // reach the LAN's resolver or the host beyond it; empty when none.
    QStringList othersReaching(bool bound);
    // Whether the core's account reaches `address` at `port` over TCP.
    bool coreReaches(const QString& address, int port);

    // Sends one datagram to `to` from inside the namespace, as any program
    // of the system would.
    bool sendFromInside(const QString& to);

private:
    NetworkSpaces& spaces_;
    ServiceUnderTest& running_;
};

}  // namespace vesk::tunnel::fixture
