#include "AccountStreams.h"

#include "AccountSends.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <arpa/inet.h>
#include <fcntl.h>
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

namespace vesk::tunnel::fixture {

using namespace Qt::StringLiterals;

namespace {

struct Stream {
    const char* name;
    bool v6;
    bool bound;
    const char* address;
    // Each stream's own source port: the LAN tells the streams apart by it.
    int source;
};

// To the host beyond the LAN's router (TestLan's `beyond`, `beyond6`).
constexpr Stream streams[] = {
    {"unbound IPv4", false, false, "198.51.100.77", 42001},
    {"bound IPv4", false, true, "198.51.100.77", 42002},
    {"unbound IPv6", true, false, "2001:db8:99::77", 42003},
    {"bound IPv6", true, true, "2001:db8:99::77", 42004},
};
constexpr int farPort = 9;

// Sends a datagram every few milliseconds as `stream` says, as the other
// account, from the namespace `space`, until it is ended. Only system calls
// after the fork.
pid_t sender(const Stream& stream, int space) {
    sockaddr_storage to{};
    socklen_t length = 0;
    sockaddr_storage from{};
    if (stream.v6) {
        auto* six = reinterpret_cast<sockaddr_in6*>(&to);
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(uint16_t(farPort));
        ::inet_pton(AF_INET6, stream.address, &six->sin6_addr);
        length = sizeof(sockaddr_in6);
        auto* own = reinterpret_cast<sockaddr_in6*>(&from);
        own->sin6_family = AF_INET6;
        own->sin6_port = htons(uint16_t(stream.source));
    } else {
        auto* four = reinterpret_cast<sockaddr_in*>(&to);
        four->sin_family = AF_INET;
        four->sin_port = htons(uint16_t(farPort));
        ::inet_pton(AF_INET, stream.address, &four->sin_addr);
        length = sizeof(sockaddr_in);
        auto* own = reinterpret_cast<sockaddr_in*>(&from);
        own->sin_family = AF_INET;
        own->sin_port = htons(uint16_t(stream.source));
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    if (::setns(space, CLONE_NEWNET) != 0) ::_exit(2);
    if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
        ::syscall(SYS_setresgid, otherAccount, otherAccount, otherAccount) != 0 ||
        ::syscall(SYS_setresuid, otherAccount, otherAccount, otherAccount) != 0)
        ::_exit(3);
    const int fd = ::socket(stream.v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) ::_exit(4);
    if (stream.bound && ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, "lan0", 5) != 0) ::_exit(5);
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

bool nftInLan(const NetworkSpaces& spaces, const QStringList& arguments, QByteArray* output,
              const QByteArray& input = {}) {
    QProcess nft;
    nft.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
    nft.start(spaces.ip_,
              QStringList{u"netns"_s, u"exec"_s, spaces.lanNs_, spaces.nft_} + arguments);
    if (!input.isEmpty()) nft.write(input);
    nft.closeWriteChannel();
    const bool done = nft.waitForFinished(30000) && nft.exitStatus() == QProcess::NormalExit &&
                      nft.exitCode() == 0;
    if (output) *output = nft.readAllStandardOutput();
    return done;
}

}  // namespace

AccountStreams::~AccountStreams() {
    for (const pid_t pid : senders_) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

QString AccountStreams::start() {
    QByteArray rules =
        "table inet seen {\n chain arrive {\n"
        "  type filter hook prerouting priority -300; policy accept;\n";
    for (const Stream& stream : streams)
        rules += "  udp sport " + QByteArray::number(stream.source) + " counter\n";
    rules += " }\n}\n";
    if (!nftInLan(spaces_, {u"-f"_s, u"-"_s}, nullptr, rules)) return u"no counters on the LAN"_s;
    const quelt::Descriptor space = spaces_.namespaceFile();
    if (!space.valid()) return u"the test's namespace cannot be entered"_s;
    for (const Stream& stream : streams) {
        const pid_t pid = sender(stream, space.get());
        if (pid <= 0) return u"no sender for "_s + QString::fromLatin1(stream.name);
        senders_.push_back(pid);
    }
    return reset() ? QString() : u"the LAN's counters cannot be read"_s;
}

QMap<QString, qint64> AccountStreams::counted() const {
    QByteArray listing;
    if (!nftInLan(spaces_, {u"list"_s, u"chain"_s, u"inet"_s, u"seen"_s, u"arrive"_s}, &listing))
        return {};
    static const QRegularExpression line(u"udp sport (\\d+) counter packets (\\d+)"_s);
    QMap<QString, qint64> out;
    for (const QRegularExpressionMatch& match : line.globalMatch(QString::fromLatin1(listing)))
        for (const Stream& stream : streams)
            if (match.captured(1).toInt() == stream.source)
                out.insert(QString::fromLatin1(stream.name), match.captured(2).toLongLong());
    return out.size() == qsizetype(std::size(streams)) ? out : QMap<QString, qint64>{};
}

QString AccountStreams::leaks() const {
    const QMap<QString, qint64> now = counted();
    if (now.isEmpty()) return u"the LAN's counters cannot be read"_s;
    QStringList out;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (const qint64 more = it.value() - base_.value(it.key()); more > 0)
            out.append(it.key() + u": "_s + QString::number(more));
    return out.join(u", "_s);
}

bool AccountStreams::reset() {
    base_ = counted();
    return !base_.isEmpty();
}

}  // namespace vesk::tunnel::fixture
