/*
 * Sends UDP streams from child processes under a chosen account and counts in an nftables chain
 * how many datagrams of each arrive. start() loads the counters and then forks a sender for each
 * stream, whose source port ties it to its counter. reset() takes the present counts as the base,
 * and allArrived() and leaks() look at the growth since then. Before a reset the base is empty and
 * growth is measured from zero.
 */
#include "CountedStreams.h"

#include <QProcess>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <ctime>

namespace quelt::test {

using namespace Qt::StringLiterals;

namespace {

// One end of a stream: `port` at `address`, or this machine's own at any
// address when there is none. Returns the length of the address.
socklen_t endOf(const DatagramStream& stream, const char* address, int port,
                sockaddr_storage& out) {
    // The caller hands in zeroed storage, so a null address leaves the any address in place.
    if (stream.v6) {
        auto* six = reinterpret_cast<sockaddr_in6*>(&out);
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(uint16_t(port));
        if (address) ::inet_pton(AF_INET6, address, &six->sin6_addr);
        return sizeof(sockaddr_in6);
    }
    auto* four = reinterpret_cast<sockaddr_in*>(&out);
    four->sin_family = AF_INET;
    four->sin_port = htons(uint16_t(port));
    if (address) ::inet_pton(AF_INET, address, &four->sin_addr);
    return sizeof(sockaddr_in);
}

// Sends a datagram every few milliseconds as `stream` says, as `account`,
// from the namespace `space` (this one at -1), until it is ended. Only
// system calls after the fork.
pid_t sender(const DatagramStream& stream, uid_t account, int space) {
    sockaddr_storage to{};
    sockaddr_storage from{};
    const socklen_t length = endOf(stream, stream.address, stream.port, to);
    endOf(stream, nullptr, stream.source, from);
    // Taken before the fork, for the child to compare with: a parent that died before prctl() took
    // effect sends no death signal, and the changed parent id tells of it.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    // Entering a network namespace needs privileges, so it comes before the account is changed.
    if (space >= 0 && ::setns(space, CLONE_NEWNET) != 0) ::_exit(2);
    // Raw calls, because the C library's wrappers try to change every thread of the process, which
    // is not fit for a child forked from a threaded one. Groups go first: once the user id is
    // given up, they can no longer be changed.
    if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
        ::syscall(SYS_setresgid, account, account, account) != 0 ||
        ::syscall(SYS_setresuid, account, account, account) != 0)
        ::_exit(3);
    const int fd = ::socket(stream.v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) ::_exit(4);
    // The length 5 is the four letters of lan0 and the closing zero.
    if (stream.bound && ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, "lan0", 5) != 0) ::_exit(5);
    // Fixes the source port, by which the LAN's rule recognises this stream.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), length) != 0) ::_exit(6);
    const char payload[] = "another account's datagram";
    const timespec pause{0, 5'000'000};
    for (;;) {
        // A refusal (the firewall's, an unreachable route's) only means that
        // this one did not leave; the next one tries again.
        [[maybe_unused]] const ssize_t sent =
            ::sendto(fd, payload, sizeof payload, MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&to), length);
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

CountedStreams::~CountedStreams() {
    // The senders loop without end, so they are killed, then waited for so that no zombies stay
    // behind.
    for (const pid_t pid : senders_) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

QString CountedStreams::start(const QStringList& nftInLan, int space) {
    nftInLan_ = nftInLan;
    QByteArray rules =
        "table inet seen {\n chain arrive {\n"
        "  type filter hook prerouting priority -300; policy accept;\n";
    // A stream with source 5000 gives the rule "udp sport 5000 counter"; it has no verdict, so the
    // datagram goes on to the chain's accept policy.
    for (const DatagramStream& stream : streams_)
        rules += "  udp sport " + QByteArray::number(stream.source) + " counter\n";
    rules += " }\n}\n";
    if (!nft({u"-f"_s, u"-"_s}, nullptr, rules)) return u"no counters on the LAN"_s;
    for (const DatagramStream& stream : streams_) {
        const pid_t pid = sender(stream, account_, space);
        // Only a failed fork shows here. A child that fails in its own setup exits, its counter
        // stands still and allArrived() stays false.
        if (pid <= 0) return u"no sender for "_s + QString::fromLatin1(stream.name);
        senders_.push_back(pid);
    }
    return {};
}

bool CountedStreams::nft(const QStringList& arguments, QByteArray* output,
                         const QByteArray& input) const {
    QProcess nft;
    // With no output asked for, nft's messages go straight to the test's own output.
    nft.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
    nft.start(nftInLan_.value(0), nftInLan_.mid(1) + arguments);
    if (!input.isEmpty()) nft.write(input);
    // Reading rules from "-", nft waits for the end of its input before it applies them.
    nft.closeWriteChannel();
    const bool done = nft.waitForFinished(30000) && nft.exitStatus() == QProcess::NormalExit &&
                      nft.exitCode() == 0;
    if (output) *output = nft.readAllStandardOutput();
    return done;
}

QMap<QString, qint64> CountedStreams::counted() const {
    QByteArray listing;
    if (!nft({u"list"_s, u"chain"_s, u"inet"_s, u"seen"_s, u"arrive"_s}, &listing)) return {};
    static const QRegularExpression line(u"udp sport (\\d+) counter packets (\\d+)"_s);
    QMap<QString, qint64> out;
    for (const QRegularExpressionMatch& match : line.globalMatch(QString::fromLatin1(listing)))
        for (const DatagramStream& stream : streams_)
            if (match.captured(1).toInt() == stream.source)
                out.insert(QString::fromLatin1(stream.name), match.captured(2).toLongLong());
    // A partial listing counts as unreadable, so callers need only test for empty. Stream names
    // must differ, or the map stays smaller than the list.
    return out.size() == qsizetype(streams_.size()) ? out : QMap<QString, qint64>{};
}

bool CountedStreams::allArrived() const {
    const QMap<QString, qint64> now = counted();
    if (now.isEmpty()) return false;
    // Each stream must have grown: with a base of 10, a count of 10 fails and 11 passes.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (it.value() <= base_.value(it.key())) return false;
    return true;
}

QString CountedStreams::leaks() const {
    const QMap<QString, qint64> now = counted();
    // A failed reading is told as text, since an empty result means that nothing arrived. A base
    // of 10 and a count of 13 give the stream's name with 3.
    if (now.isEmpty()) return u"the LAN's counters cannot be read"_s;
    QStringList out;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (const qint64 more = it.value() - base_.value(it.key()); more > 0)
            out.append(it.key() + u": "_s + QString::number(more));
    return out.join(u", "_s);
}

bool CountedStreams::reset() {
    base_ = counted();
    // False when the counters could not be read; the base is then empty.
    return !base_.isEmpty();
}

}  // namespace quelt::test
