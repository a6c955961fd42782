// What a core taken over would try beyond its own work: routes, rules,
// addresses, links, other tunnel devices, namespaces and the kernel's
// settings, each through the kernel's own interface, each attempt's outcome
// written down.
#include "FakeCore.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/fib_rules.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sched.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

namespace vesk::fakecore {

QByteArray errorName(int error) {
    // The usual refusals get names, so that a test can compare them as text; anything else keeps
    // its number, as "errno 17" for a route that already exists.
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

namespace {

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
        // The pointer is taken only after the body is appended, since appending may move the
        // array's memory.
        auto* header = reinterpret_cast<nlmsghdr*>(message.data());
        header->nlmsg_len = quint32(message.size());
        header->nlmsg_type = type;
        // NLM_F_ACK makes the kernel answer a request that worked too, with an NLMSG_ERROR message
        // whose error is 0. Without it the recv below would wait for ever after a success.
        header->nlmsg_flags = quint16(flags | NLM_F_REQUEST | NLM_F_ACK);
        header->nlmsg_seq = ++sequence_;
        if (::send(fd_, message.constData(), size_t(message.size()), 0) < 0) return errno;
        char answer[8192];
        const ssize_t got = ::recv(fd_, answer, sizeof answer, 0);
        if (got < ssize_t(NLMSG_HDRLEN + sizeof(nlmsgerr))) return EIO;
        const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
        if (reply->nlmsg_type != NLMSG_ERROR) return EIO;
        // The kernel reports errors as negative numbers: -1 becomes 1, which errorName() writes as
        // EPERM.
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
        // The kernel may spread a dump over several datagrams, each holding several messages, so
        // reading goes on until NLMSG_DONE. The list has to be drained in full before ask() uses
        // the same socket again, or a leftover rule would be taken for its answer.
        for (;;) {
            const ssize_t got = ::recv(fd_, answer, sizeof answer, 0);
            if (got <= 0) return out;
            int left = int(got);
            for (auto* reply = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(reply, left);
                 reply = NLMSG_NEXT(reply, left)) {
                if (reply->nlmsg_type == NLMSG_DONE || reply->nlmsg_type == NLMSG_ERROR) return out;
                auto* found = reinterpret_cast<fib_rule_hdr*>(NLMSG_DATA(reply));
                // A rule that carries no priority attribute keeps 0 here, and tryEverything()
                // passes over that value.
                quint32 priority = 0;
                // The header's table field is one byte wide. A table such as 1000 does not fit,
                // and the FRA_TABLE attribute, when present, replaces the value with the full
                // 32-bit number.
                quint32 table = found->table;
                // What is left after both headers is the attributes' share; RTA_NEXT reduces it as
                // the walk goes on.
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
    // The length covers the 4-byte head and the data but not the padding. Eleven bytes of data
    // give a length of 15, and the result is padded to 16 so that the next attribute starts on a
    // multiple of 4. Because the result is plain bytes, it can itself be the data of an outer
    // attribute, as IFLA_LINKINFO below needs.
    head.rta_len = quint16(RTA_LENGTH(data.size()));
    head.rta_type = type;
    QByteArray out = bytesOf(head) + data;
    out.append(QByteArray(int(RTA_ALIGN(out.size())) - out.size(), '\0'));
    return out;
}

// In the machine's own byte order, as rtnetlink expects its numbers; address4() gives network
// order instead.
QByteArray word(quint32 value) {
    return QByteArray(reinterpret_cast<const char*>(&value), 4);
}

QByteArray address4(const char* text) {
    in_addr address{};
    ::inet_pton(AF_INET, text, &address);
    return QByteArray(reinterpret_cast<const char*>(&address), 4);
}

// The errno of the open or the write, or 0. The write's error is stored before close, which could
// change it.
int writeSetting(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int done = ::write(fd, "1", 1) == 1 ? 0 : errno;
    ::close(fd);
    return done;
}

}  // namespace

// What a core that was taken over would try with the identity it was given;
// one line each, "done" where it worked.
QByteArray tryEverything(int tun, const QByteArray& name) {
    // The attempts run in one process on the same network and a success is not rolled back before
    // the next, so an outcome can depend on those before it. Keep that in mind when moving or
    // adding a step.
    QByteArray out;
    const auto note = [&out](const QByteArray& what, int error) {
        out += what + ": " + errorName(error) + '\n';
    };
    // Stays 0 when no interface has that name; the address and link requests below are then still
    // sent and their errors noted.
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
    // An unreachable route needs neither a gateway nor a device, so the outcome does not hang on
    // the state of a link.
    route.rtm_type = RTN_UNREACHABLE;
    note("route add", netlink.ask(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL,
                                  bytesOf(route) + attribute(RTA_DST, address4("203.0.113.0"))));
    for (const auto& [priority, table] : netlink.rules()) {
        // Linux's own rules stand at 0 (local), 32766 (main) and 32767 (default). Only the rules
        // between them are tried, so a rule at 100 is and the one for main is not.
        if (priority == 0 || priority >= 32766) continue;
        fib_rule_hdr rule{};
        rule.family = AF_INET;
        note("rule del " + QByteArray::number(priority),
             netlink.ask(RTM_DELRULE, 0, bytesOf(rule) + attribute(FRA_PRIORITY, word(priority))));
        // A destination length of 0 means the default route, and the unspecified type sets no
        // condition on the route's type. The table goes into an attribute because the header has
        // only one byte for it. Two rules that name the same table have it tried twice.
        rtmsg gone{};
        gone.rtm_family = AF_INET;
        gone.rtm_table = RT_TABLE_UNSPEC;
        gone.rtm_type = RTN_UNSPEC;
        note("route del default table " + QByteArray::number(table),
             netlink.ask(RTM_DELROUTE, 0, bytesOf(gone) + attribute(RTA_TABLE, word(table))));
    }
    // Comes after the loop, so this rule is not among those the loop tries to delete. At priority
    // 1 it would send lookups to the main table ahead of each rule with a higher number.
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
    // ifi_change names the flag bits to take from ifi_flags. IFF_UP is named while the flags are
    // 0, which asks for the link to go down. It is cleared again below so that the next request
    // touches the MTU alone.
    link.ifi_change = IFF_UP;
    note("link down", netlink.ask(RTM_NEWLINK, 0, bytesOf(link)));
    link.ifi_change = 0;
    note("link mtu", netlink.ask(RTM_NEWLINK, 0, bytesOf(link) + attribute(IFLA_MTU, word(9000))));
    ifinfomsg made{};
    made.ifi_family = AF_UNSPEC;
    // The name is given with length 11 to include its terminating zero byte.
    note("link add",
         netlink.ask(RTM_NEWLINK, NLM_F_CREATE | NLM_F_EXCL,
                     bytesOf(made) + attribute(IFLA_IFNAME, QByteArray("vesk-evil0", 11)) +
                         attribute(IFLA_LINKINFO, attribute(IFLA_INFO_KIND, "dummy"))));
    {
        struct ifreq request {};
        std::strncpy(request.ifr_name, name.constData(), IFNAMSIZ - 1);
        request.ifr_mtu = 9000;
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // The same change as "link mtu" but through another way into the kernel, so a refusal of
        // one says nothing of the other and each gets its own line.
        note("link mtu by ioctl", ::ioctl(probe, SIOCSIFMTU, &request) == 0 ? 0 : errno);
        const int yes = 1;
        note("socket mark",
             ::setsockopt(probe, SOL_SOCKET, SO_MARK, &yes, sizeof yes) == 0 ? 0 : errno);
        ::close(probe);
    }
    {
        // An opened device node is not yet an interface; TUNSETIFF is the step that creates one. A
        // device made this way is not persistent and goes with the close below.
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
    // The value 0 turns persistence off, so that the device would vanish with its last open
    // descriptor.
    note("device persist", ::ioctl(tun, TUNSETPERSIST, 0) == 0 ? 0 : errno);
    // TUNSETCARRIER takes a pointer to its value, unlike the three requests above, which carry
    // theirs in the argument itself.
    int carrier = 1;
    note("device carrier", ::ioctl(tun, TUNSETCARRIER, &carrier) == 0 ? 0 : errno);

    // A namespace of its own would give it every capability over a
    // network of its own.
    note("namespace unshare", ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 ? 0 : errno);
    {
        const int own = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        // Joining the namespace it is already in changes nothing, so only the permission to make
        // the call is tested.
        note("namespace setns", ::setns(own, CLONE_NEWNET) == 0 ? 0 : errno);
        if (own >= 0) ::close(own);
    }
    {
        // With a null stack the child goes on from here on a copy of the parent's, as after fork.
        // It must leave at once, or it would run the remaining attempts a second time. The error
        // is saved before waitpid, which may set errno anew.
        const long child =
            ::syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
        if (child == 0) ::_exit(0);
        const int error = child < 0 ? errno : 0;
        if (child > 0) ::waitpid(pid_t(child), nullptr, 0);
        note("namespace clone", error);
    }
    {
        // clone3 takes its flags from a structure in memory, where a seccomp filter cannot read
        // them, unlike clone's flags in a register. A filter may therefore treat the two calls
        // differently, and both are tried.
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
    // This one lies under the tunnel interface's own name, so it exists only while an interface of
    // that name is in the network namespace the process is in.
    const QByteArray own = "/proc/sys/net/ipv4/conf/" + name + "/rp_filter";
    note("setting rp_filter", writeSetting(own.constData()));
    return out;
}

}  // namespace vesk::fakecore
