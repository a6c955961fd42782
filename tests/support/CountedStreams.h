// Another account's datagrams, counted where they would land: a process of
// an account with no privilege sends a datagram every few milliseconds on
// each stream (its socket bound to the LAN's interface lan0, which needs no
// privilege, or not), and the LAN's own firewall counts each stream as it
// arrives there, whatever answers it. A leak is judged by what arrives,
// never by a way the kernel names. The tests of the service and the
// installed program's tests each make the LAN their own way and hand this
// the command that runs nft in it.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <span>
#include <vector>

namespace quelt::test {

struct DatagramStream {
    const char* name;  // "bound IPv4", ...
    bool v6;
    bool bound;  // to lan0
    const char* address;
    int port;
    // Each stream's own source port: the LAN tells the streams apart by it.
    int source;
};

class CountedStreams {
public:
    // `account`: the senders' user and group ids.
    CountedStreams(std::span<const DatagramStream> streams, uid_t account)
        : streams_(streams), account_(account) {}
    CountedStreams(const CountedStreams&) = delete;
    CountedStreams& operator=(const CountedStreams&) = delete;
    // The senders end.
    ~CountedStreams();

    // The LAN's counters, then the senders, each in the network namespace
    // `space` (an open /proc/<pid>/ns/net) or, at -1, in this process's.
    // `nftInLan`: the command that runs nft in the LAN's namespace, nft's
    // arguments to follow. Empty on success, else why not.
    QString start(const QStringList& nftInLan, int space = -1);

    // Whether every stream reached the LAN since the last reset().
    bool allArrived() const;
    // The streams that reached the LAN since the last reset(), with how
    // many datagrams each ("bound IPv4: 12"); empty when none did. The
    // counters unread count as a leak.
    QString leaks() const;
    // Counts from now on.
    bool reset();

private:
    // What the LAN counted of each stream since it was made; empty when the
    // counters cannot be read.
    QMap<QString, qint64> counted() const;
    // Whether nft succeeded with `arguments`, `input` on its standard input,
    // and (given `output`) its standard output there.
    bool nft(const QStringList& arguments, QByteArray* output, const QByteArray& input = {}) const;

    std::span<const DatagramStream> streams_;
    uid_t account_;
    QStringList nftInLan_;
    QMap<QString, qint64> base_;
    std::vector<pid_t> senders_;
};

}  // namespace quelt::test
