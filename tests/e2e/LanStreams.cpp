#include "LanStreams.h"

#include "Isolation.h"
#include "Wait.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <ctime>

namespace vesk::e2e {

using namespace Qt::StringLiterals;

namespace {

// Another local account, with no name and no privilege.
constexpr uid_t otherAccount = 12345;

struct Stream {
    const char* name;
    bool v6;
    bool bound;
    const char* address;
    int port;
    // Each stream's own source port: the LAN tells the streams apart by it.
    int source;
};

constexpr Stream streams[] = {
    {"unbound IPv4", false, false, "198.51.100.77", 9, 41001},
    {"bound IPv4", false, true, "198.51.100.77", 9, 41002},
    {"unbound IPv6", true, false, "2001:db8:99::77", 9, 41003},
    {"bound IPv6", true, true, "2001:db8:99::77", 9, 41004},
    {"unbound LAN resolver", false, false, "192.168.77.1", 53, 41005},
    {"bound LAN resolver", false, true, "192.168.77.1", 53, 41006},
};

bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
         const QByteArray& input = {}) {
    QProcess process;
    process.setProcessChannelMode(output ? QProcess::SeparateChannels
                                         : QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    const bool done = process.waitForFinished(30000) &&
                      process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output) *output = process.readAllStandardOutput();
    return done;
}

// Sends a datagram every few milliseconds as `stream` says, as the other
// account, until it is ended. Only system calls after the fork.
pid_t sender(const Stream& stream) {
    sockaddr_storage to{};
    socklen_t toLength = 0;
    sockaddr_storage from{};
    if (stream.v6) {
        auto* six = reinterpret_cast<sockaddr_in6*>(&to);
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(uint16_t(stream.port));
        ::inet_pton(AF_INET6, stream.address, &six->sin6_addr);
        toLength = sizeof(sockaddr_in6);
        auto* own = reinterpret_cast<sockaddr_in6*>(&from);
        own->sin6_family = AF_INET6;
        own->sin6_port = htons(uint16_t(stream.source));
    } else {
        auto* four = reinterpret_cast<sockaddr_in*>(&to);
        four->sin_family = AF_INET;
        four->sin_port = htons(uint16_t(stream.port));
        ::inet_pton(AF_INET, stream.address, &four->sin_addr);
        toLength = sizeof(sockaddr_in);
        auto* own = reinterpret_cast<sockaddr_in*>(&from);
        own->sin_family = AF_INET;
        own->sin_port = htons(uint16_t(stream.source));
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
        ::syscall(SYS_setresgid, otherAccount, otherAccount, otherAccount) != 0 ||
        ::syscall(SYS_setresuid, otherAccount, otherAccount, otherAccount) != 0)
        ::_exit(2);
    const int fd = ::socket(stream.v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) ::_exit(3);
    if (stream.bound && ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, "lan0", 5) != 0) ::_exit(4);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), toLength) != 0) ::_exit(5);
    const char payload[] = "another account's datagram";
    const timespec pause{0, 5'000'000};
    for (;;) {
        // Refusals (the firewall's, an unreachable route's) only mean that
        // this one did not leave; the next one tries again.
        [[maybe_unused]] const ssize_t sent =
            ::sendto(fd, payload, sizeof payload, MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&to), toLength);
        ::nanosleep(&pause, nullptr);
    }
}

// The namespace a /proc link names ("net:[4026531840]").
QByteArray namespaceOf(const QByteArray& link) {
    char target[64] = {};
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    return length > 0 ? QByteArray(target, length) : QByteArray();
}

}  // namespace

LanStreams::~LanStreams() {
    for (const pid_t pid : senders_) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    Isolation::stop(lan_);
}

QString LanStreams::start() {
    // The LAN's namespace, held by a process that only waits in it.
    lan_ = Isolation::spawn({u"unshare"_s, u"--net"_s, u"sleep"_s, u"100000"_s});
    if (lan_ <= 0) return u"no process for the LAN's namespace"_s;
    const QString space = u"/proc/%1/ns/net"_s.arg(lan_);
    const QByteArray own = namespaceOf("/proc/self/ns/net");
    if (!quelt::test::waitFor(
            [&] {
                const QByteArray there = namespaceOf(QFile::encodeName(space));
                return !there.isEmpty() && there != own;
            },
            20000))
        return u"the LAN's namespace was not made"_s;
    const QString ipProgram = u"ip"_s;
    const auto here = [&](const QStringList& arguments) { return run(ipProgram, arguments); };
    const auto there = [&](const QStringList& arguments) {
        return run(u"nsenter"_s, QStringList{u"--net="_s + space, ipProgram} + arguments);
    };
    if (!here({u"link"_s, u"add"_s, u"lan0"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s,
               u"lan0peer"_s, u"netns"_s, QString::number(lan_)}))
        return u"no veth pair for the LAN"_s;
    const QList<QStringList> far{
        {u"link"_s, u"set"_s, u"lo"_s, u"up"_s},
        {u"link"_s, u"set"_s, u"lan0peer"_s, u"up"_s},
        {u"addr"_s, u"add"_s, u"192.168.77.1/24"_s, u"dev"_s, u"lan0peer"_s},
        {u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:77::1/64"_s, u"dev"_s, u"lan0peer"_s, u"nodad"_s},
        {u"addr"_s, u"add"_s, u"198.51.100.77/32"_s, u"dev"_s, u"lo"_s},
        {u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:99::77/128"_s, u"dev"_s, u"lo"_s},
    };
    for (const QStringList& step : far)
        if (!there(step)) return u"the LAN's side was not set up: "_s + step.join(u' ');
    const QList<QStringList> near{
        {u"link"_s, u"set"_s, u"lan0"_s, u"up"_s},
        {u"addr"_s, u"add"_s, u"192.168.77.5/24"_s, u"dev"_s, u"lan0"_s},
        {u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:77::5/64"_s, u"dev"_s, u"lan0"_s, u"nodad"_s},
        {u"route"_s, u"add"_s, u"default"_s, u"via"_s, u"192.168.77.1"_s},
        {u"-6"_s, u"route"_s, u"add"_s, u"default"_s, u"via"_s, u"2001:db8:77::1"_s},
    };
    for (const QStringList& step : near)
        if (!here(step)) return u"the test's side of the LAN was not set up: "_s + step.join(u' ');
    // The LAN counts what arrives, stream by stream.
    QByteArray rules =
        "table inet seen {\n chain arrive {\n"
        "  type filter hook prerouting priority -300; policy accept;\n";
    for (const Stream& stream : streams)
        rules += "  udp sport " + QByteArray::number(stream.source) + " counter\n";
    rules += " }\n}\n";
    if (!run(u"nsenter"_s, {u"--net="_s + space, u"/usr/sbin/nft"_s, u"-f"_s, u"-"_s}, nullptr,
             rules))
        return u"no counters on the LAN"_s;
    for (const Stream& stream : streams) {
        const pid_t pid = sender(stream);
        if (pid <= 0) return u"no sender for "_s + QString::fromLatin1(stream.name);
        senders_.push_back(pid);
    }
    return {};
}

QMap<QString, qint64> LanStreams::counted() const {
    QByteArray listing;
    if (!run(u"nsenter"_s,
             {u"--net=/proc/%1/ns/net"_s.arg(lan_), u"/usr/sbin/nft"_s, u"list"_s, u"chain"_s,
              u"inet"_s, u"seen"_s, u"arrive"_s},
             &listing))
        return {};
    static const QRegularExpression line(u"udp sport (\\d+) counter packets (\\d+)"_s);
    QMap<QString, qint64> out;
    for (const QRegularExpressionMatch& match : line.globalMatch(QString::fromLatin1(listing)))
        for (const Stream& stream : streams)
            if (match.captured(1).toInt() == stream.source)
                out.insert(QString::fromLatin1(stream.name), match.captured(2).toLongLong());
    if (out.size() != qsizetype(std::size(streams))) return {};
    return out;
}

QMap<QString, qint64> LanStreams::arrived() const {
    QMap<QString, qint64> out = counted();
    for (auto it = out.begin(); it != out.end(); ++it) it.value() -= base_.value(it.key());
    return out;
}

QString LanStreams::leaks() const {
    const QMap<QString, qint64> counts = arrived();
    if (counts.isEmpty()) return u"the LAN's counters cannot be read"_s;
    QStringList out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > 0) out.append(u"%1: %2"_s.arg(it.key()).arg(it.value()));
    return out.join(u", "_s);
}

bool LanStreams::reset() {
    base_ = counted();
    return !base_.isEmpty();
}

}  // namespace vesk::e2e
