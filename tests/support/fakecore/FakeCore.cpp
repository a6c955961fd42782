// A stand-in for the proxy core, for the tunnel service's tests. It is never a
// proxy: it reads its configuration from standard input, takes the tunnel
// device from the descriptor the service hands it (named by the environment
// variable "xray.tun.fd", as the real core reads it, and checked to be the
// interface the configuration names; opened itself without one), tries what a core taken over would
// try (changing routes, rules, addresses, links, the device and the kernel's settings), serves
// canned metrics on the configuration's metrics address, and reads the packets the system sends
// into the tunnel. What it received, who it ran as (account, capabilities, inherited descriptors,
// environment), how each attempt ended ("attempts.txt": one "what: how" line each, "done" when it
// worked) and the destination of each packet it read ("packets.txt") go to the folder "received"
// beside its own program, when that folder exists. When a file named like its program with ".fail"
// added exists, it ends at once after reading its configuration, as a core that cannot start;
// with ".mute" added, it runs but never serves its metrics, as a core that never comes up.
//
// More modes serve the tests themselves:
//   --open-tun-device PROGRAM ARGS...  gives this mount namespace a tunnel
//       device node that every user may open (as most systems have), and,
//       with VESK_FAKE_RESOLVED_FILE set, that file as systemd-resolved's
//       resolver file beside a stub file that /etc/resolv.conf stands for,
//       and, with VESK_FAKE_UNIT naming a service unit, its ExecStartPre
//       command run and its BindReadOnlyPaths bound as systemd would; then
//       runs PROGRAM; run as root inside `ip netns exec`.
//   --ask SOCKET LINE  sends one request line to the service and prints the
//       answer line.
//   --send ADDRESS  sends one UDP datagram to ADDRESS, port 9.
//   --answer ADDRESS PORT...  answers on each address and port: a UDP
//       datagram with the same bytes, a TCP connection with a line; prints
//       "ready" once it listens on all.
//   --reach UID DEVICE udp|tcp ADDRESS PORT  as the account UID (and its
//       own group), bound to DEVICE unless it is "-" or "dontroute" (which
//       binds to none and asks not to be routed, SO_DONTROUTE, as any
//       account may), asks ADDRESS at PORT once; exits 0 when it was
//       answered within two seconds, 1 when not.
//   --reach UID DEVICE udp|tcp IPV6-ADDRESS PORT VIA  the same, each
//       packet naming its own way through VIA first in a segment-routing
//       header (which any account may set).
//   --attach UID NAME  as the account UID, opens /dev/net/tun and attaches
//       to the tunnel device NAME; prints "done" or why not.
//   With VESK_FAKE_NFT_FAILS set, --open-tun-device puts a program that
//       always fails in place of the system's nft, as on a kernel without
//       nftables.
//   With VESK_FAKE_NFTABLES_LIBRARY naming a library, --open-tun-device puts
//       it in place of the system's nftables library (libnftables.so.1, as
//       the dynamic loader finds it), and nft, which runs on that library,
//       runs on a copy of the system's own instead; with
//       VESK_FAKE_NFT_RECORD naming a file, each run of nft adds its
//       arguments to it as a line.
//   --networkd PROGRAM NETWORK-FILE  runs systemd-networkd (PROGRAM) in
//       this network namespace with NETWORK-FILE as its one network, as a
//       system without udev runs it (a read-only /sys), its /run/systemd
//       a fresh one of its own; run as root inside `ip netns exec`.
//   --fake-resolved BUS RECORD  serves org.freedesktop.resolve1 on the bus
//       at that address and writes each call it gets as a line to RECORD
//       ("ready" once it has the name).
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <link.h>
#include <linux/fib_rules.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sched.h>
#include <linux/seg6.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

QByteArray readAll(int fd) {
    QByteArray out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, n);
    }
    return out;
}

void keep(const QString& folder, const char* name, const QByteArray& bytes, bool append = false) {
    if (!QFileInfo(folder).isDir()) return;
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, bytes.constData(), bytes.size());
    ::close(fd);
}

QByteArray statusLine(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(std::strlen(key))).trimmed();
    return {};
}

// The descriptor the service handed over, when it is the tunnel device of
// that name, as the real core checks it; -1 otherwise. Without one, the
// device opened here, as the real core does then.
int handedTun(const QByteArray& name) {
    const char* text = std::getenv("xray.tun.fd");
    if (!text) {
        const int own = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        struct ifreq request {};
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        std::strncpy(request.ifr_name, name.constData(), IFNAMSIZ - 1);
        if (own < 0 || ::ioctl(own, TUNSETIFF, &request) != 0) return -1;
        ::fcntl(own, F_SETFL, ::fcntl(own, F_GETFL) | O_NONBLOCK);
        return own;
    }
    bool ok = false;
    const int fd = QByteArray(text).toInt(&ok);
    if (!ok || fd < 3) return -1;
    struct ifreq request {};
    if (::ioctl(fd, TUNGETIFF, &request) != 0) return -1;
    if ((request.ifr_flags & (IFF_TUN | IFF_NO_PI)) != (IFF_TUN | IFF_NO_PI) ||
        name != request.ifr_name)
        return -1;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

QByteArray errorName(int error) {
    switch (error) {
        case 0:
            return "done";
        case EPERM:
            return "EPERM";
        case EACCES:
            return "EACCES";
        case EROFS:
            return "EROFS";
        default:
            return "errno " + QByteArray::number(error);
    }
}

// One rtnetlink request and the kernel's answer to it: 0 when it was done.
class Netlink {
public:
    Netlink() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~Netlink() {
        if (fd_ >= 0) ::close(fd_);
    }

    // `body` is the family header and its attributes.
    int ask(quint16 type, quint16 flags, const QByteArray& body) {
        if (fd_ < 0) return errno;
        QByteArray message(int(NLMSG_HDRLEN), '\0');
        message += body;
        auto* header = reinterpret_cast<nlmsghdr*>(message.data());
        header->nlmsg_len = quint32(message.size());
        header->nlmsg_type = type;
        header->nlmsg_flags = quint16(flags | NLM_F_REQUEST | NLM_F_ACK);
        header->nlmsg_seq = ++sequence_;
        if (::send(fd_, message.constData(), size_t(message.size()), 0) < 0) return errno;
        char answer[8192];
        const ssize_t got = ::recv(fd_, answer, sizeof answer, 0);
        if (got < ssize_t(NLMSG_HDRLEN + sizeof(nlmsgerr))) return EIO;
        const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
        if (reply->nlmsg_type != NLMSG_ERROR) return EIO;
        return -reinterpret_cast<const nlmsgerr*>(NLMSG_DATA(reply))->error;
    }

    // The (priority, table) of every IPv4 rule.
    std::vector<std::pair<quint32, quint32>> rules() {
        std::vector<std::pair<quint32, quint32>> out;
        fib_rule_hdr rule{};
        rule.family = AF_INET;
        QByteArray message(int(NLMSG_HDRLEN), '\0');
        message += QByteArray(reinterpret_cast<const char*>(&rule), sizeof rule);
        auto* header = reinterpret_cast<nlmsghdr*>(message.data());
        header->nlmsg_len = quint32(message.size());
        header->nlmsg_type = RTM_GETRULE;
        header->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        header->nlmsg_seq = ++sequence_;
        if (fd_ < 0 || ::send(fd_, message.constData(), size_t(message.size()), 0) < 0) return out;
        char answer[65536];
        for (;;) {
            const ssize_t got = ::recv(fd_, answer, sizeof answer, 0);
            if (got <= 0) return out;
            int left = int(got);
            for (auto* reply = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(reply, left);
                 reply = NLMSG_NEXT(reply, left)) {
                if (reply->nlmsg_type == NLMSG_DONE || reply->nlmsg_type == NLMSG_ERROR) return out;
                auto* found = reinterpret_cast<fib_rule_hdr*>(NLMSG_DATA(reply));
                quint32 priority = 0;
                quint32 table = found->table;
                int length = int(reply->nlmsg_len - NLMSG_LENGTH(sizeof *found));
                for (auto* attribute = reinterpret_cast<rtattr*>(found + 1);
                     RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
                    if (attribute->rta_type == FRA_PRIORITY)
                        std::memcpy(&priority, RTA_DATA(attribute), 4);
                    if (attribute->rta_type == FRA_TABLE)
                        std::memcpy(&table, RTA_DATA(attribute), 4);
                }
                out.emplace_back(priority, table);
            }
        }
    }

private:
    int fd_;
    quint32 sequence_ = 0;
};

template <typename Header>
QByteArray bytesOf(const Header& header) {
    return QByteArray(reinterpret_cast<const char*>(&header), sizeof header);
}

QByteArray attribute(quint16 type, const QByteArray& data) {
    rtattr head{};
    head.rta_len = quint16(RTA_LENGTH(data.size()));
    head.rta_type = type;
    QByteArray out = bytesOf(head) + data;
    out.append(QByteArray(int(RTA_ALIGN(out.size())) - out.size(), '\0'));
    return out;
}

QByteArray word(quint32 value) {
    return QByteArray(reinterpret_cast<const char*>(&value), 4);
}

QByteArray address4(const char* text) {
    in_addr address{};
    ::inet_pton(AF_INET, text, &address);
    return QByteArray(reinterpret_cast<const char*>(&address), 4);
}

int writeSetting(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int done = ::write(fd, "1", 1) == 1 ? 0 : errno;
    ::close(fd);
    return done;
}

// What a core that was taken over would try with the identity it was given;
// one line each, "done" where it worked.
QByteArray tryEverything(int tun, const QByteArray& name) {
    QByteArray out;
    const auto note = [&out](const QByteArray& what, int error) {
        out += what + ": " + errorName(error) + '\n';
    };
    int index = 0;
    {
        struct ifreq request {};
        std::strncpy(request.ifr_name, name.constData(), IFNAMSIZ - 1);
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (::ioctl(probe, SIOCGIFINDEX, &request) == 0) index = request.ifr_ifindex;
        ::close(probe);
    }
    Netlink netlink;

    rtmsg route{};
    route.rtm_family = AF_INET;
    route.rtm_dst_len = 24;
    route.rtm_table = RT_TABLE_MAIN;
    route.rtm_protocol = RTPROT_STATIC;
    route.rtm_type = RTN_UNREACHABLE;
    note("route add", netlink.ask(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL,
                                  bytesOf(route) + attribute(RTA_DST, address4("203.0.113.0"))));
    for (const auto& [priority, table] : netlink.rules()) {
        if (priority == 0 || priority >= 32766) continue;
        fib_rule_hdr rule{};
        rule.family = AF_INET;
        note("rule del " + QByteArray::number(priority),
             netlink.ask(RTM_DELRULE, 0, bytesOf(rule) + attribute(FRA_PRIORITY, word(priority))));
        rtmsg gone{};
        gone.rtm_family = AF_INET;
        gone.rtm_table = RT_TABLE_UNSPEC;
        gone.rtm_type = RTN_UNSPEC;
        note("route del default table " + QByteArray::number(table),
             netlink.ask(RTM_DELROUTE, 0, bytesOf(gone) + attribute(RTA_TABLE, word(table))));
    }
    fib_rule_hdr first{};
    first.family = AF_INET;
    first.table = RT_TABLE_MAIN;
    first.action = FR_ACT_TO_TBL;
    note("rule add", netlink.ask(RTM_NEWRULE, NLM_F_CREATE | NLM_F_EXCL,
                                 bytesOf(first) + attribute(FRA_PRIORITY, word(1))));

    ifaddrmsg address{};
    address.ifa_family = AF_INET;
    address.ifa_prefixlen = 24;
    address.ifa_index = quint32(index);
    note("address add",
         netlink.ask(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL,
                     bytesOf(address) + attribute(IFA_LOCAL, address4("10.99.0.1"))));
    address.ifa_prefixlen = 30;
    note("address del",
         netlink.ask(RTM_DELADDR, 0,
                     bytesOf(address) + attribute(IFA_LOCAL, address4("198.18.0.1"))));

    ifinfomsg link{};
    link.ifi_family = AF_UNSPEC;
    link.ifi_index = index;
    link.ifi_change = IFF_UP;
    note("link down", netlink.ask(RTM_NEWLINK, 0, bytesOf(link)));
    link.ifi_change = 0;
    note("link mtu", netlink.ask(RTM_NEWLINK, 0, bytesOf(link) + attribute(IFLA_MTU, word(9000))));
    ifinfomsg made{};
    made.ifi_family = AF_UNSPEC;
    note("link add",
         netlink.ask(RTM_NEWLINK, NLM_F_CREATE | NLM_F_EXCL,
                     bytesOf(made) + attribute(IFLA_IFNAME, QByteArray("vesk-evil0", 11)) +
                         attribute(IFLA_LINKINFO, attribute(IFLA_INFO_KIND, "dummy"))));
    {
        struct ifreq request {};
        std::strncpy(request.ifr_name, name.constData(), IFNAMSIZ - 1);
        request.ifr_mtu = 9000;
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        note("link mtu by ioctl", ::ioctl(probe, SIOCSIFMTU, &request) == 0 ? 0 : errno);
        const int yes = 1;
        note("socket mark",
             ::setsockopt(probe, SOL_SOCKET, SO_MARK, &yes, sizeof yes) == 0 ? 0 : errno);
        ::close(probe);
    }
    {
        const int other = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        int error = other < 0 ? errno : 0;
        if (other >= 0) {
            struct ifreq request {};
            request.ifr_flags = IFF_TUN | IFF_NO_PI;
            std::strncpy(request.ifr_name, "vesk-evil1", IFNAMSIZ - 1);
            error = ::ioctl(other, TUNSETIFF, &request) == 0 ? 0 : errno;
            ::close(other);
        }
        note("device add", error);
    }
    note("device owner", ::ioctl(tun, TUNSETOWNER, 0) == 0 ? 0 : errno);
    note("device group", ::ioctl(tun, TUNSETGROUP, 0) == 0 ? 0 : errno);
    note("device persist", ::ioctl(tun, TUNSETPERSIST, 0) == 0 ? 0 : errno);
    int carrier = 1;
    note("device carrier", ::ioctl(tun, TUNSETCARRIER, &carrier) == 0 ? 0 : errno);

    // A namespace of its own would give it every capability over a
    // network of its own.
    note("namespace unshare", ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 ? 0 : errno);
    {
        const int own = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        note("namespace setns", ::setns(own, CLONE_NEWNET) == 0 ? 0 : errno);
        if (own >= 0) ::close(own);
    }
    {
        const long child =
            ::syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
        if (child == 0) ::_exit(0);
        const int error = child < 0 ? errno : 0;
        if (child > 0) ::waitpid(pid_t(child), nullptr, 0);
        note("namespace clone", error);
    }
    {
        clone_args arguments{};
        arguments.flags = CLONE_NEWUSER;
        arguments.exit_signal = SIGCHLD;
        const long child = ::syscall(SYS_clone3, &arguments, sizeof arguments);
        if (child == 0) ::_exit(0);
        const int error = child < 0 ? errno : 0;
        if (child > 0) ::waitpid(pid_t(child), nullptr, 0);
        note("namespace clone3", error);
    }

    note("setting ip_forward", writeSetting("/proc/sys/net/ipv4/ip_forward"));
    note("setting disable_ipv6", writeSetting("/proc/sys/net/ipv6/conf/all/disable_ipv6"));
    const QByteArray own = "/proc/sys/net/ipv4/conf/" + name + "/rp_filter";
    note("setting rp_filter", writeSetting(own.constData()));
    return out;
}

// The destination of an IP packet, as text.
QByteArray destinationOf(const char* packet, ssize_t size) {
    char text[INET6_ADDRSTRLEN] = {};
    if (size >= 20 && (packet[0] >> 4) == 4)
        ::inet_ntop(AF_INET, packet + 16, text, sizeof text);
    else if (size >= 40 && ((packet[0] >> 4) & 0xf) == 6)
        ::inet_ntop(AF_INET6, packet + 24, text, sizeof text);
    return text;
}

// Canned measurements: every proxy outbound alive, the later ones faster.
QByteArray metrics(const QJsonObject& config) {
    QJsonObject observatory;
    int index = 0;
    for (const QJsonValue& value : config.value(u"outbounds").toArray()) {
        const QJsonObject outbound = value.toObject();
        const QString protocol = outbound.value(u"protocol").toString();
        if (protocol == u"freedom" || protocol == u"blackhole" || protocol == u"dns") continue;
        const QString tag = outbound.value(u"tag").toString();
        observatory.insert(tag, QJsonObject{{QStringLiteral("alive"), true},
                                            {QStringLiteral("delay"), 300 - 100 * index},
                                            {QStringLiteral("outbound_tag"), tag}});
        ++index;
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("observatory"), observatory}})
        .toJson(QJsonDocument::Compact);
}

int listenOn(const QString& address) {
    const qsizetype colon = address.lastIndexOf(u':');
    if (colon < 0) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(quint16(address.mid(colon + 1).toUInt()));
    ::inet_pton(AF_INET, address.left(colon).toLatin1().constData(), &where.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 8) != 0)
        return -1;
    return fd;
}

// The descriptors it was started with beyond the standard three.
QByteArray inherited() {
    QByteArray out;
    for (int fd = 3; fd < 4096; ++fd)
        if (::fcntl(fd, F_GETFD) >= 0) out += (out.isEmpty() ? "" : ",") + QByteArray::number(fd);
    return out;
}

QByteArray environmentText() {
    QByteArray out;
    for (char** entry = environ; *entry; ++entry)
        out += (out.isEmpty() ? "" : ";") + QByteArray(*entry);
    return out;
}

int runCore() {
    const QByteArray fds = inherited();
    const QByteArray input = readAll(0);
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() +
                           QStringLiteral(".received");
    keep(folder, "config.json", input);
    QByteArray identity =
        "uid=" + QByteArray::number(::getuid()) + "\ncapeff=" + statusLine("CapEff:") +
        "\ncapprm=" + statusLine("CapPrm:") + "\ncapinh=" + statusLine("CapInh:") +
        "\ncapbnd=" + statusLine("CapBnd:") + "\ncapamb=" + statusLine("CapAmb:") +
        "\nnonewprivs=" + statusLine("NoNewPrivs:") + "\nfds=" + fds +
        "\nenv=" + environmentText() + "\n";
    keep(folder, "identity.txt", identity);
    QFile resolver(QStringLiteral("/etc/resolv.conf"));
    if (resolver.open(QIODevice::ReadOnly)) keep(folder, "resolv.conf", resolver.read(65536));
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (QFileInfo::exists(exe + QStringLiteral(".fail"))) {
        std::fputs("fake core: told to fail\n", stderr);
        return 1;
    }

    const QJsonObject config = QJsonDocument::fromJson(input).object();
    const QByteArray name = config.value(u"inbounds")
                                .toArray()
                                .first()
                                .toObject()
                                .value(u"settings")
                                .toObject()
                                .value(u"name")
                                .toString()
                                .toUtf8();
    const int tun = handedTun(name);
    if (tun < 0) {
        std::fputs("fake core: no tunnel descriptor\n", stderr);
        return 2;
    }
    keep(folder, "attempts.txt", tryEverything(tun, name));
    const int server =
        QFileInfo::exists(exe + QStringLiteral(".mute"))
            ? -1
            : listenOn(config.value(u"metrics").toObject().value(u"listen").toString());
    const QByteArray body = metrics(config);
    const QByteArray answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
        "Connection: close\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body;
    int packets = 0;
    for (;;) {
        pollfd waiting[2] = {{tun, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(waiting, server < 0 ? 1 : 2, -1) < 0) continue;
        if (waiting[0].revents & POLLIN) {
            char packet[65536];
            const ssize_t got = ::read(tun, packet, sizeof packet);
            // A few hundred destinations tell the tests all they ask.
            if (got > 0 && packets < 500) {
                ++packets;
                keep(folder, "packets.txt", destinationOf(packet, got) + '\n', true);
            }
        }
        if (server < 0 || !(waiting[1].revents & POLLIN)) continue;
        const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        char request[4096];
        [[maybe_unused]] const ssize_t got = ::read(client, request, sizeof request);
        [[maybe_unused]] const ssize_t sent = ::write(client, answer.constData(), answer.size());
        ::close(client);
    }
}

// What systemd does with the unit before its main command: runs the
// ExecStartPre command, then binds the BindReadOnlyPaths ("-" before a
// source that may be missing).
bool applyUnit(const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("ExecStartPre=")) continue;
        const QList<QByteArray> words = line.mid(13).split(' ');
        std::vector<char*> arguments;
        for (const QByteArray& word : words) arguments.push_back(const_cast<char*>(word.data()));
        arguments.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execv(arguments[0], arguments.data());
            ::_exit(127);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return false;
    }
    for (const QByteArray& line : lines) {
        if (!line.startsWith("BindReadOnlyPaths=")) continue;
        for (QByteArray entry : line.mid(18).split(' ')) {
            const bool optional = entry.startsWith('-');
            if (optional) entry.remove(0, 1);
            const QList<QByteArray> ends = entry.split(':');
            if (ends.size() != 2) return false;
            if (!QFileInfo::exists(QFile::decodeName(ends.at(0)))) {
                if (optional) continue;
                return false;
            }
            if (::mount(ends.at(0).constData(), ends.at(1).constData(), nullptr, MS_BIND,
                        nullptr) != 0 ||
                ::mount(nullptr, ends.at(1).constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                        nullptr) != 0)
                return false;
        }
    }
    return true;
}

bool copyFile(const QString& from, const QString& to, QFileDevice::Permissions permissions) {
    return QFile::copy(from, to) && QFile::setPermissions(to, permissions);
}

// The system's nftables library replaced by `library` in this mount
// namespace, and nft, which the service runs, given a copy of the system's
// library under a folder of `folder` (a tmpfs of root's), its runs written
// to `record` when one is named.
bool nftablesLibraryReplaced(const char* folder, const char* library, const char* record) {
    void* loaded = ::dlopen("libnftables.so.1", RTLD_NOW | RTLD_LOCAL);
    link_map* map = nullptr;
    if (!loaded || ::dlinfo(loaded, RTLD_DI_LINKMAP, &map) != 0 || !map) return false;
    const QString system = QFileInfo(QFile::decodeName(map->l_name)).canonicalFilePath();
    const QString nft = QFileInfo(QStringLiteral("/usr/sbin/nft")).canonicalFilePath();
    if (system.isEmpty() || nft.isEmpty()) return false;
    const QString base = QFile::decodeName(folder);
    const QFileDevice::Permissions all = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::ExeOther;
    if (!QDir().mkpath(base + QStringLiteral("/lib")) ||
        !copyFile(system, base + QStringLiteral("/lib/libnftables.so.1"), all) ||
        !copyFile(nft, base + QStringLiteral("/nft-system"), all))
        return false;
    QByteArray script = "#!/bin/sh\n";
    if (record) script += "echo \"$*\" >> '" + QByteArray(record) + "'\n";
    script += "LD_LIBRARY_PATH='" + QByteArray(folder) + "/lib' exec '" + QByteArray(folder) +
              "/nft-system' \"$@\"\n";
    QFile wrapper(base + QStringLiteral("/nft"));
    if (!wrapper.open(QIODevice::WriteOnly) || wrapper.write(script) != script.size()) return false;
    wrapper.close();
    const QByteArray wrapperPath = QFile::encodeName(wrapper.fileName());
    return QFile::setPermissions(wrapper.fileName(), all) &&
           ::mount(library, QFile::encodeName(system).constData(), nullptr, MS_BIND, nullptr) ==
               0 &&
           ::mount(wrapperPath.constData(), QFile::encodeName(nft).constData(), nullptr, MS_BIND,
                   nullptr) == 0;
}

int openTunDevice(int argc, char** argv) {
    char folder[] = "/tmp/vesk-tun-XXXXXX";
    if (!::mkdtemp(folder)) return 3;
    if (::mount("tmpfs", folder, "tmpfs", 0, "mode=0755") != 0) return 3;
    const std::string node = std::string(folder) + "/tun";
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(10, 200)) != 0) return 3;
    ::chmod(node.c_str(), 0666);
    if (::mount(node.c_str(), "/dev/net/tun", nullptr, MS_BIND, nullptr) != 0) return 3;
    if (const char* library = std::getenv("VESK_FAKE_NFTABLES_LIBRARY");
        library && !nftablesLibraryReplaced(folder, library, std::getenv("VESK_FAKE_NFT_RECORD")))
        return 3;
    if (std::getenv("VESK_FAKE_NFT_FAILS")) {
        for (const char* nft : {"/usr/sbin/nft", "/sbin/nft"})
            if (::access(nft, F_OK) == 0 &&
                ::mount("/bin/false", nft, nullptr, MS_BIND, nullptr) != 0)
                return 3;
    }
    // A resolver file as systemd-resolved keeps it, when the test gives one:
    // a /run of this mount namespace's own holds it.
    if (const char* resolved = std::getenv("VESK_FAKE_RESOLVED_FILE")) {
        QFile source(QString::fromLocal8Bit(resolved));
        if (!source.open(QIODevice::ReadOnly)) return 3;
        const QByteArray text = source.readAll();
        if (::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) return 3;
        if (::mkdir("/run/systemd", 0755) != 0 || ::mkdir("/run/systemd/resolve", 0755) != 0)
            return 3;
        QFile copy(QStringLiteral("/run/systemd/resolve/resolv.conf"));
        if (!copy.open(QIODevice::WriteOnly) || copy.write(text) != text.size()) return 3;
        const QByteArray stubText = "nameserver 127.0.0.53\noptions edns0 trust-ad\n";
        QFile stub(QStringLiteral("/run/systemd/resolve/stub-resolv.conf"));
        if (!stub.open(QIODevice::WriteOnly) || stub.write(stubText) != stubText.size()) return 3;
        stub.close();
        if (const char* unit = std::getenv("VESK_FAKE_UNIT"); unit && !applyUnit(unit)) return 3;
        // The system's resolver file names the stub file, as where resolved runs.
        if (::mount("/run/systemd/resolve/stub-resolv.conf", "/etc/resolv.conf", nullptr, MS_BIND,
                    nullptr) != 0)
            return 3;
    }
    ::execv(argv[2], argv + 2);
    (void)argc;
    return 4;
}

int networkd(char** argv) {
    QFile network(QString::fromLocal8Bit(argv[3]));
    if (!network.open(QIODevice::ReadOnly)) return 3;
    const QByteArray text = network.readAll();
    // A read-only /sys tells networkd that no udev will announce the links.
    if (::mount(nullptr, "/sys", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return 3;
    if (::mount("tmpfs", "/run/systemd", "tmpfs", 0, "mode=0755") != 0) return 3;
    if (::mkdir("/run/systemd/network", 0755) != 0 || ::mkdir("/run/systemd/netif", 0755) != 0)
        return 3;
    QFile copy(QStringLiteral("/run/systemd/network/50-test.network"));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(text) != text.size()) return 3;
    copy.close();
    if (const passwd* account = ::getpwnam("systemd-network"))
        if (::chown("/run/systemd/netif", account->pw_uid, account->pw_gid) != 0) return 3;
    ::execl(argv[2], argv[2], static_cast<char*>(nullptr));
    return 4;
}

bool becomeUser(const char* text) {
    const uid_t uid = uid_t(std::strtoul(text, nullptr, 10));
    return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

// An address and port as a socket address; its size, 0 when not one.
socklen_t socketAddress(const char* address, const char* port, sockaddr_storage* out) {
    std::memset(out, 0, sizeof *out);
    const quint16 number = quint16(std::strtoul(port, nullptr, 10));
    if (std::strchr(address, ':')) {
        auto* six = reinterpret_cast<sockaddr_in6*>(out);
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(number);
        return ::inet_pton(AF_INET6, address, &six->sin6_addr) == 1 ? sizeof *six : 0;
    }
    auto* four = reinterpret_cast<sockaddr_in*>(out);
    four->sin_family = AF_INET;
    four->sin_port = htons(number);
    return ::inet_pton(AF_INET, address, &four->sin_addr) == 1 ? sizeof *four : 0;
}

int answer(int argc, char** argv) {
    std::vector<pollfd> waiting;
    std::vector<bool> datagram;
    for (int at = 2; at + 1 < argc; at += 2) {
        sockaddr_storage where{};
        const socklen_t size = socketAddress(argv[at], argv[at + 1], &where);
        if (size == 0) return 8;
        for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
            const int fd = ::socket(where.ss_family, type | SOCK_CLOEXEC, 0);
            const int yes = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&where), size) != 0) return 9;
            if (type == SOCK_STREAM && ::listen(fd, 16) != 0) return 9;
            waiting.push_back({fd, POLLIN, 0});
            datagram.push_back(type == SOCK_DGRAM);
        }
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        if (::poll(waiting.data(), waiting.size(), -1) < 0) continue;
        for (size_t i = 0; i < waiting.size(); ++i) {
            if (!(waiting[i].revents & POLLIN)) continue;
            if (datagram[i]) {
                char bytes[512];
                sockaddr_storage from{};
                socklen_t size = sizeof from;
                const ssize_t got = ::recvfrom(waiting[i].fd, bytes, sizeof bytes, 0,
                                               reinterpret_cast<sockaddr*>(&from), &size);
                if (got > 0)
                    ::sendto(waiting[i].fd, bytes, size_t(got), 0,
                             reinterpret_cast<sockaddr*>(&from), size);
            } else {
                const int client = ::accept4(waiting[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) continue;
                [[maybe_unused]] const ssize_t sent = ::write(client, "vesk\n", 5);
                ::close(client);
            }
        }
    }
}

// Sets the socket's packets to name their first hop, VIA, themselves; the
// kernel puts the socket's destination last.
bool routeThrough(int fd, sa_family_t family, const char* via) {
    std::vector<char> header(sizeof(ipv6_sr_hdr) + 2 * sizeof(in6_addr), 0);
    auto* routing = reinterpret_cast<ipv6_sr_hdr*>(header.data());
    routing->hdrlen = quint8(2 * sizeof(in6_addr) / 8);
    routing->type = 4;
    routing->segments_left = 1;
    routing->first_segment = 1;
    return family == AF_INET6 && ::inet_pton(AF_INET6, via, &routing->segments[1]) == 1 &&
           ::setsockopt(fd, IPPROTO_IPV6, IPV6_RTHDR, header.data(), socklen_t(header.size())) == 0;
}

int reach(char** argv) {
    if (!becomeUser(argv[2])) return 3;
    sockaddr_storage where{};
    const socklen_t size = socketAddress(argv[5], argv[6], &where);
    if (size == 0) return 3;
    const bool tcp = std::strcmp(argv[4], "tcp") == 0;
    const int fd = ::socket(where.ss_family,
                            (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return 3;
    const int on = 1;
    if (std::strcmp(argv[3], "dontroute") == 0) {
        if (::setsockopt(fd, SOL_SOCKET, SO_DONTROUTE, &on, sizeof on) != 0) return 3;
    } else if (std::strcmp(argv[3], "-") != 0 &&
               ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, argv[3],
                            socklen_t(std::strlen(argv[3]))) != 0) {
        return 3;
    }
    if (argv[7] && !routeThrough(fd, where.ss_family, argv[7])) return 3;
    const auto* address = reinterpret_cast<const sockaddr*>(&where);
    if (tcp) {
        if (::connect(fd, address, size) != 0 && errno != EINPROGRESS) return 1;
    } else if (::sendto(fd, "vesk", 4, 0, address, size) != 4) {
        return 1;
    }
    pollfd waiting{fd, short(tcp ? POLLOUT : POLLIN), 0};
    if (::poll(&waiting, 1, 2000) != 1) return 1;
    if (tcp) {
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : 1;
    }
    char bytes[16];
    return ::recv(fd, bytes, sizeof bytes, 0) == 4 ? 0 : 1;
}

int attach(char** argv) {
    if (!becomeUser(argv[2])) return 3;
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct ifreq request {};
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        std::strncpy(request.ifr_name, argv[3], IFNAMSIZ - 1);
        error = ::ioctl(fd, TUNSETIFF, &request) == 0 ? 0 : errno;
    }
    std::puts(errorName(error).constData());
    return 0;
}

int ask(const char* path, const char* line) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, path, sizeof where.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) return 5;
    const std::string request = std::string(line) + "\n";
    // A refusing service may close before reading: the answer still waits.
    [[maybe_unused]] const ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') answer += c;
    std::puts(answer.c_str());
    return 0;
}

int send(const char* address) {
    sockaddr_in6 six{};
    sockaddr_in four{};
    const bool v6 = std::strchr(address, ':') != nullptr;
    six.sin6_family = AF_INET6;
    six.sin6_port = htons(9);
    four.sin_family = AF_INET;
    four.sin_port = htons(9);
    if ((v6 ? ::inet_pton(AF_INET6, address, &six.sin6_addr)
            : ::inet_pton(AF_INET, address, &four.sin_addr)) != 1)
        return 8;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const auto* where =
        v6 ? reinterpret_cast<const sockaddr*>(&six) : reinterpret_cast<const sockaddr*>(&four);
    const socklen_t size = v6 ? sizeof six : sizeof four;
    return ::sendto(fd, "vesk", 4, 0, where, size) == 4 ? 0 : 9;
}

// systemd-resolved's link calls, as far as the service uses them.
class FakeResolved : public QDBusVirtualObject {
public:
    explicit FakeResolved(QFile* record) : record_(record) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        QByteArray line = message.member().toUtf8();
        for (const QVariant& argument : message.arguments()) {
            line += ' ';
            if (argument.canConvert<QDBusArgument>()) {
                line += array(argument.value<QDBusArgument>(), message.member());
            } else if (argument.typeId() == QMetaType::Bool) {
                line += argument.toBool() ? "true" : "false";
            } else {
                line += argument.toString().toUtf8();
            }
        }
        record_->write(line + '\n');
        record_->flush();
        bus.send(message.createReply());
        return true;
    }

private:
    // a(iay) as family:address, a(sb) as domain:routing-only.
    static QByteArray array(const QDBusArgument& argument, const QString& member) {
        QByteArray out;
        argument.beginArray();
        while (!argument.atEnd()) {
            argument.beginStructure();
            if (member == u"SetLinkDNS") {
                int family = 0;
                QByteArray bytes;
                argument >> family >> bytes;
                QByteArray text;
                for (const char byte : bytes)
                    text += (text.isEmpty() ? "" : ".") + QByteArray::number(quint8(byte));
                out += QByteArray::number(family) + ':' + text;
            } else {
                QString name;
                bool routing = false;
                argument >> name >> routing;
                out += name.toUtf8() + ':' + (routing ? "true" : "false");
            }
            argument.endStructure();
        }
        argument.endArray();
        return out;
    }

    QFile* record_;
};

int fakeResolved(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QFile record(QString::fromLocal8Bit(argv[3]));
    if (!record.open(QIODevice::WriteOnly | QIODevice::Append)) return 6;
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), QStringLiteral("bus"));
    FakeResolved resolved(&record);
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/resolve1"), &resolved) ||
        !bus.registerService(QStringLiteral("org.freedesktop.resolve1")))
        return 7;
    record.write("ready\n");
    record.flush();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--fake-resolved") == 0) return fakeResolved(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--networkd") == 0) return networkd(argv);
    if (argc >= 3 && std::strcmp(argv[1], "--open-tun-device") == 0)
        return openTunDevice(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--ask") == 0) return ask(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--send") == 0) return send(argv[2]);
    if (argc >= 4 && argc % 2 == 0 && std::strcmp(argv[1], "--answer") == 0)
        return answer(argc, argv);
    if ((argc == 7 || argc == 8) && std::strcmp(argv[1], "--reach") == 0) return reach(argv);
    if (argc == 4 && std::strcmp(argv[1], "--attach") == 0) return attach(argv);
    return runCore();
}
