/*
 * Asks the kernel for its links and then its addresses over one netlink socket, gathers both in a
 * map keyed by interface index, and writes that map as compact JSON. The link pass comes first, so
 * an address normally finds an entry that already has its name and loopback mark. If either dump
 * fails, the whole answer is dropped rather than given in part. The wrapping reader then puts the
 * question to the reader it was given.
 */
#include "LinkAddresses.h"

#include "Descriptor.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vesk::tunnel::LinkAddresses {

using namespace Qt::StringLiterals;

namespace {

// A netlink socket of the routing family, closed with its holder.
class RouteSocket {
public:
    // A failed open is not reported here: it shows as a false return from the first dump.
    RouteSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}

    // Every message of one dump (RTM_GETLINK, RTM_GETADDR) handed to `take`;
    // false when the dump did not end in order.
    bool dump(quint16 type, const std::function<void(const nlmsghdr*)>& take) {
        if (!fd_) return false;
        struct {
            nlmsghdr header;
            rtgenmsg general;
        } request{};
        // The size takes in the padding after the one-byte family: 16 + 1 bytes, rounded up to 20.
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = type;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        // The first dump on a socket is numbered 1, the next 2, so replies left from an earlier
        // one can be told apart and skipped.
        request.header.nlmsg_seq = ++sequence_;
        request.general.rtgen_family = AF_UNSPEC;
        if (::send(fd_.get(), &request, sizeof request, 0) != ssize_t(sizeof request)) return false;
        alignas(nlmsghdr) char buffer[32768];
        // A dump may span many datagrams, each with several messages, so only the closing message
        // counts as success. On failure `take` may already have seen some of them, and the caller
        // must discard what it gathered.
        for (;;) {
            const ssize_t got = ::recv(fd_.get(), buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            int left = int(got);
            for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, left);
                 header = NLMSG_NEXT(header, left)) {
                if (header->nlmsg_seq != sequence_) continue;
                if (header->nlmsg_type == NLMSG_DONE) return true;
                if (header->nlmsg_type == NLMSG_ERROR) return false;
                // The message lies in the buffer that the next receive overwrites: `take` must
                // copy what it keeps.
                take(header);
            }
        }
    }

private:
    quelt::Descriptor fd_;
    quint32 sequence_ = 0;
};

QString scopeName(quint8 scope) {
    switch (scope) {
        case RT_SCOPE_UNIVERSE:
            return u"global"_s;
        case RT_SCOPE_SITE:
            return u"site"_s;
        case RT_SCOPE_LINK:
            return u"link"_s;
        case RT_SCOPE_HOST:
            return u"host"_s;
        default:
            return QString::number(scope);
    }
}

}  // namespace

std::optional<QByteArray> json() {
    RouteSocket kernel;
    struct Link {
        QString name;
        bool loopback = false;
        QJsonArray addresses;
    };
    // Ordered by index, so the links come out in ascending order.
    QMap<int, Link> links;
    const bool linksRead = kernel.dump(RTM_GETLINK, [&](const nlmsghdr* header) {
        if (header->nlmsg_type != RTM_NEWLINK) return;
        const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
        Link& link = links[info->ifi_index];
        link.loopback = (info->ifi_flags & IFF_LOOPBACK) != 0;
        int left = int(IFLA_PAYLOAD(header));
        // The name's length is bounded by the payload as well as by its terminator: "eth0" in 5
        // bytes gives 4 characters.
        for (const rtattr* a = IFLA_RTA(info); RTA_OK(a, left); a = RTA_NEXT(a, left))
            if (a->rta_type == IFLA_IFNAME)
                link.name = QString::fromUtf8(
                    static_cast<const char*>(RTA_DATA(a)),
                    qsizetype(::strnlen(static_cast<const char*>(RTA_DATA(a)), RTA_PAYLOAD(a))));
    });
    if (!linksRead) return std::nullopt;
    const bool addressesRead = kernel.dump(RTM_GETADDR, [&](const nlmsghdr* header) {
        if (header->nlmsg_type != RTM_NEWADDR) return;
        const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(header));
        if (info->ifa_family != AF_INET && info->ifa_family != AF_INET6) return;
        const size_t size = info->ifa_family == AF_INET ? 4 : 16;
        QByteArray local;
        QByteArray address;
        int left = int(IFA_PAYLOAD(header));
        for (const rtattr* a = IFA_RTA(info); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
            // Size alone does not identify an address: a three-letter IPv4 label with its
            // terminator is also 4 bytes, so the type is checked too.
            if (RTA_PAYLOAD(a) != size) continue;
            const QByteArray bytes(static_cast<const char*>(RTA_DATA(a)), qsizetype(size));
            if (a->rta_type == IFA_LOCAL) local = bytes;
            if (a->rta_type == IFA_ADDRESS) address = bytes;
        }
        // ip names the local end "local", the peer's prefix aside.
        const QByteArray& bytes = local.isEmpty() ? address : local;
        if (bytes.isEmpty()) return;
        QHostAddress host;
        if (info->ifa_family == AF_INET) {
            quint32 four = 0;
            std::memcpy(&four, bytes.constData(), 4);
            // setAddress takes host order: bytes 192, 168, 1, 5 become 0xC0A80105.
            host.setAddress(ntohl(four));
        } else {
            host.setAddress(reinterpret_cast<const quint8*>(bytes.constData()));
        }
        // An address on a link that appeared after the first dump makes a new entry, with an empty
        // name and no loopback flag.
        links[int(info->ifa_index)].addresses.append(
            QJsonObject{{u"family"_s, info->ifa_family == AF_INET ? u"inet"_s : u"inet6"_s},
                        {u"local"_s, host.toString()},
                        {u"prefixlen"_s, int(info->ifa_prefixlen)},
                        {u"scope"_s, scopeName(info->ifa_scope)}});
    });
    if (!addressesRead) return std::nullopt;
    QJsonArray out;
    for (auto at = links.cbegin(); at != links.cend(); ++at) {
        QJsonObject link{
            {u"ifindex"_s, at.key()}, {u"ifname"_s, at->name}, {u"addr_info"_s, at->addresses}};
        if (at->loopback)
            link.insert(u"flags"_s, QJsonArray{u"LOOPBACK"_s});
        else
            link.insert(u"flags"_s, QJsonArray{});
        out.append(link);
    }
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

Reader answeringAddresses(Reader ip) {
    return [ip = std::move(ip)](const QStringList& arguments) -> std::optional<QByteArray> {
        // The match is exact in words and order; any added argument goes to `ip`.
        if (arguments == QStringList{u"-j"_s, u"addr"_s, u"show"_s}) {
            if (std::optional<QByteArray> here = json()) return here;
        }
        return ip ? ip(arguments) : std::nullopt;
    };
}

}  // namespace vesk::tunnel::LinkAddresses
