/*
 * Speaks rtnetlink with the kernel: turns routing records into requests, sends requests in
 * batches, and reads the standing rules, routes and next hops back. The reading methods all go
 * through dump, which hands each message to a function that makes a Shown of it: a key, a ready
 * deletion request and, only where a record can say all that matters, the record. Such deletions
 * and the messages from request are complete but for their sequence numbers, which ask fills in.
 * One socket and one sequence counter serve every exchange, so calls on one object must not
 * overlap.
 */
#include "RoutingMessages.h"

#include <linux/fib_rules.h>
#include <linux/netlink.h>
#include <linux/nexthop.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

namespace vesk::tunnel {

namespace {

// The kernel's answer is awaited this long at most.
constexpr int answerWaitMs = 5000;
// The default metric of an IPv6 route, which the kernel shows for a route
// written without one.
constexpr quint32 defaultMetric6 = 1024;
// A suppressor the kernel shows for a rule that sets none.
constexpr quint32 unset = 0xffffffffu;
// FRA_DPORT_MASK, which the system's headers may not name yet.
constexpr quint16 dportMask = 29;

// One netlink message being made: its header, its fixed part and its
// attributes, each aligned as the kernel reads them.
class Message {
public:
    // NLM_F_ACK makes the kernel answer a success too, which ask counts on. The length field stays
    // 0 until done fills it in.
    Message(quint16 type, quint16 flags, const void* fixed, size_t size) {
        nlmsghdr header{};
        header.nlmsg_type = type;
        header.nlmsg_flags = quint16(NLM_F_REQUEST | NLM_F_ACK | flags);
        append(&header, sizeof header);
        append(fixed, size);
    }
    // The length counts the head and the data but not the padding: a value of one byte says 5 and
    // takes up 8. Rule and next-hop attributes share this layout with those of routes.
    void attribute(quint16 type, const void* data, size_t size) {
        rtattr head{};
        head.rta_type = type;
        head.rta_len = quint16(RTA_LENGTH(size));
        append(&head, sizeof head);
        append(data, size);
    }
    void u32(quint16 type, quint32 value) { attribute(type, &value, sizeof value); }
    QByteArray done() {
        // nlmsg_len is the header's first field, so it is written at offset 0. A rule with a
        // priority alone comes to 16 + 12 + 8 = 36 bytes.
        const quint32 length = quint32(bytes_.size());
        std::memcpy(bytes_.data(), &length, sizeof length);
        return bytes_;
    }

private:
    void append(const void* data, size_t size) {
        bytes_.append(static_cast<const char*>(data), qsizetype(size));
        // Both messages and attributes are aligned to 4 bytes, so one padding serves both: a size
        // of 1 gets three zeros, a size of 16 none.
        bytes_.append(QByteArray(qsizetype(NLMSG_ALIGN(size) - size), '\0'));
    }
    QByteArray bytes_;
};

quint8 familyNumber(IpFamily family) {
    return family == IpFamily::four ? AF_INET : AF_INET6;
}

std::optional<IpFamily> familyOf(int number) {
    if (number == AF_INET) return IpFamily::four;
    if (number == AF_INET6) return IpFamily::six;
    return std::nullopt;
}

QByteArray addressBytes(const QHostAddress& address) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        // The kernel takes addresses in network order; Qt gives an IPv4 one in host order and an
        // IPv6 one already as bytes in network order.
        const quint32 four = htonl(address.toIPv4Address());
        return {reinterpret_cast<const char*>(&four), 4};
    }
    const Q_IPV6ADDR six = address.toIPv6Address();
    return {reinterpret_cast<const char*>(six.c), 16};
}

std::optional<QHostAddress> addressOf(const rtattr* attribute, IpFamily family) {
    const size_t size = family == IpFamily::four ? 4 : 16;
    // The size is checked before anything is read, so a payload of the other family's length gives
    // none instead of a misread address.
    if (RTA_PAYLOAD(attribute) != size) return std::nullopt;
    if (family == IpFamily::four) {
        quint32 four = 0;
        std::memcpy(&four, RTA_DATA(attribute), 4);
        return QHostAddress(ntohl(four));
    }
    return QHostAddress(static_cast<const quint8*>(RTA_DATA(attribute)));
}

std::optional<quint32> u32Of(const rtattr* attribute) {
    if (RTA_PAYLOAD(attribute) < sizeof(quint32)) return std::nullopt;
    quint32 value = 0;
    std::memcpy(&value, RTA_DATA(attribute), sizeof value);
    return value;
}

// An empty payload counts as zero.
bool zeroes(const rtattr* attribute) {
    const auto* bytes = static_cast<const unsigned char*>(RTA_DATA(attribute));
    for (size_t at = 0; at < RTA_PAYLOAD(attribute); ++at)
        if (bytes[at] != 0) return false;
    return true;
}

// The attributes after a message's fixed part of `fixed` bytes.
template <typename Take>
void eachAttribute(const nlmsghdr* header, size_t fixed, Take take) {
    // NLMSG_LENGTH covers the header and the fixed part, so the rest is attributes: 36 - (16 + 12)
    // = 8 bytes for a rule with one number. A message shorter than its fixed part has none.
    const qsizetype length = qsizetype(header->nlmsg_len) - qsizetype(NLMSG_LENGTH(fixed));
    if (length < 0) return;
    // RTA_NEXT lowers this as it steps, and RTA_OK stops the loop at an attribute that would run
    // past the end.
    int left = int(length);
    for (auto* attribute = reinterpret_cast<const rtattr*>(
             reinterpret_cast<const char*>(NLMSG_DATA(header)) + NLMSG_ALIGN(fixed));
         RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left))
        take(attribute);
}

QByteArray ruleRequest(const RuleRecord& rule) {
    fib_rule_hdr header{};
    header.family = familyNumber(rule.family);
    // A rule without a table is an unreachable one; ruleShown reads the two cases back the same
    // way.
    header.action = rule.table ? FR_ACT_TO_TBL : FR_ACT_UNREACHABLE;
    if (rule.to) header.dst_len = quint8(rule.to->length);
    // The header has one byte for the table: 254 fits there, while 1000 leaves it 0 and goes as
    // FRA_TABLE below.
    if (rule.table && *rule.table < 256) header.table = quint8(*rule.table);
    // Added only where none equal stands.
    Message message(RTM_NEWRULE, NLM_F_CREATE | NLM_F_EXCL, &header, sizeof header);
    message.u32(FRA_PRIORITY, rule.priority);
    if (rule.table && *rule.table >= 256) message.u32(FRA_TABLE, *rule.table);
    if (rule.to) {
        const QByteArray bytes = addressBytes(rule.to->network);
        message.attribute(FRA_DST, bytes.constData(), size_t(bytes.size()));
    }
    // Both ends of the range belong to it, so a single account is given as the same number twice.
    if (rule.uids) {
        const fib_rule_uid_range value{rule.uids->first, rule.uids->second};
        message.attribute(FRA_UID_RANGE, &value, sizeof value);
    }
    if (rule.protocol) message.attribute(FRA_IP_PROTO, &*rule.protocol, sizeof *rule.protocol);
    if (rule.port) {
        // One port is a range with equal ends, 53 to 53 for port 53, the only form ruleShown takes
        // back as a record.
        const fib_rule_port_range value{*rule.port, *rule.port};
        message.attribute(FRA_DPORT_RANGE, &value, sizeof value);
    }
    // The rule passes over routes with a prefix this long or shorter: with 0 that is the default
    // routes alone.
    if (rule.suppressPrefixLength) message.u32(FRA_SUPPRESS_PREFIXLEN, *rule.suppressPrefixLength);
    return message.done();
}

QByteArray routeRequest(const RouteRecord& route) {
    // The destination length stays 0, so what is written is a default route, unreachable when the
    // record names no next hop.
    rtmsg header{};
    header.rtm_family = familyNumber(route.family);
    header.rtm_protocol = RTPROT_BOOT;
    header.rtm_scope = RT_SCOPE_UNIVERSE;
    header.rtm_type = route.nextHop ? RTN_UNICAST : RTN_UNREACHABLE;
    header.rtm_table = route.table < 256 ? quint8(route.table) : quint8(RT_TABLE_UNSPEC);
    // Made, or made this one where another stands in its place.
    Message message(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_REPLACE, &header, sizeof header);
    // Sent for small tables too; this attribute, not the header's byte, carries a number of 256 or
    // more.
    message.u32(RTA_TABLE, route.table);
    if (route.metric) message.u32(RTA_PRIORITY, *route.metric);
    if (route.nextHop) message.u32(RTA_NH_ID, *route.nextHop);
    return message.done();
}

// None when the interface does not exist at this moment, since the message needs its index and not
// its name. A request made earlier keeps the old index, so it should not outlive the interface.
std::optional<QByteArray> nextHopRequest(const NextHopRecord& hop) {
    const unsigned index = ::if_nametoindex(hop.device.toUtf8().constData());
    if (hop.id == 0 || index == 0) return std::nullopt;
    nhmsg header{};
    header.nh_family = familyNumber(hop.family);
    Message message(RTM_NEWNEXTHOP, NLM_F_CREATE | NLM_F_REPLACE, &header, sizeof header);
    message.u32(NHA_ID, hop.id);
    message.u32(NHA_OIF, index);
    return message.done();
}

// A rule as the kernel shows it.
RoutingMessages::Shown ruleShown(const nlmsghdr* header) {
    RoutingMessages::Shown out;
    const auto* rule = static_cast<const fib_rule_hdr*>(NLMSG_DATA(header));
    // Deleted as `ip rule flush` deletes: the rule as shown, every
    // selector, so no other rule matches it.
    out.deletion = QByteArray(reinterpret_cast<const char*>(header), qsizetype(header->nlmsg_len));
    // data() gives a writable copy of the bytes, so the buffer being read is untouched. The flags
    // are replaced whole, which drops those of the dump.
    auto* deletion = reinterpret_cast<nlmsghdr*>(out.deletion.data());
    deletion->nlmsg_type = RTM_DELRULE;
    deletion->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    const std::optional<IpFamily> family = familyOf(rule->family);
    // Gathers each reason why no record can describe the rule. The key and the deletion are filled
    // in regardless, so a caller can still see and delete a rule that has no record.
    bool other = !family || rule->src_len != 0 || rule->tos != 0 ||
                 (rule->flags & FIB_RULE_INVERT) != 0 ||
                 (rule->action != FR_ACT_TO_TBL && rule->action != FR_ACT_UNREACHABLE);
    RuleRecord record;
    record.family = family.value_or(IpFamily::four);
    // The header's byte is the fallback; FRA_TABLE, where present, overrides it, since only the
    // attribute can hold a number above 255.
    quint32 table = rule->table;
    eachAttribute(header, sizeof(fib_rule_hdr), [&](const rtattr* a) {
        switch (a->rta_type) {
            case FRA_PRIORITY:
                out.key = u32Of(a).value_or(0);
                break;
            case FRA_TABLE:
                table = u32Of(a).value_or(table);
                break;
            case FRA_DST:
                // Without a known family the address's size is unknown too, so the rule gets no
                // record.
                if (const std::optional<QHostAddress> to =
                        family ? addressOf(a, *family) : std::nullopt)
                    record.to = Prefix{*to, rule->dst_len};
                else
                    other = true;
                break;
            case FRA_UID_RANGE:
                if (RTA_PAYLOAD(a) >= sizeof(fib_rule_uid_range)) {
                    fib_rule_uid_range uids{};
                    std::memcpy(&uids, RTA_DATA(a), sizeof uids);
                    record.uids = std::pair{uids.start, uids.end};
                } else {
                    other = true;
                }
                break;
            case FRA_IP_PROTO:
                if (RTA_PAYLOAD(a) >= 1) record.protocol = *static_cast<const quint8*>(RTA_DATA(a));
                break;
            case FRA_DPORT_RANGE: {
                // Starts as 0 to 0, so a payload too short to copy fails the test below. 53 to 53
                // gives port 53; 1000 to 2000 gives no record.
                fib_rule_port_range ports{};
                if (RTA_PAYLOAD(a) >= sizeof ports) std::memcpy(&ports, RTA_DATA(a), sizeof ports);
                if (ports.start == ports.end && ports.start != 0)
                    record.port = ports.start;
                else
                    other = true;
                break;
            }
            case FRA_SUPPRESS_PREFIXLEN:
                // The unset value is left out of the record, so the rule compares equal to one
                // written without a suppressor.
                if (const std::optional<quint32> length = u32Of(a); length && *length != unset)
                    record.suppressPrefixLength = *length;
                break;
            case FRA_SUPPRESS_IFGROUP:
                // No record can name an interface group, so only the unset value passes here.
                other = other || u32Of(a).value_or(0) != unset;
                break;
            // What every rule shows, of no bearing on which packets it takes.
            case FRA_UNSPEC:
            case FRA_PROTOCOL:
            case FRA_PAD:
                break;
            // Shown only where set, and then a selector: nothing of the
            // service's sets one.
            case FRA_FWMARK:
            case FRA_FWMASK:
            case FRA_FLOW:
            case FRA_TUN_ID:
            case FRA_L3MDEV:
            case FRA_GOTO:
                // A zero value selects nothing and does not cost the rule its record.
                other = other || !zeroes(a);
                break;
            // A source, an interface, source ports, and whatever a later
            // kernel adds: a selector no record says.
            // A kernel since 6.15 shows the mask of a destination port,
            // every bit for one port alone.
            case dportMask:
                // All bits set reads the same in either byte order, so the mask needs no
                // conversion.
                other = other || RTA_PAYLOAD(a) < sizeof(quint16) ||
                        *static_cast<const quint16*>(RTA_DATA(a)) != 0xffff;
                break;
            default:
                other = true;
                break;
        }
    });
    record.priority = out.key;
    if (rule->action == FR_ACT_TO_TBL) {
        // A lookup rule must name its table, and an unreachable rule must name none; otherwise the
        // record would say less than the kernel showed.
        if (table == RT_TABLE_UNSPEC) other = true;
        record.table = table;
    } else if (table != RT_TABLE_UNSPEC) {
        other = true;
    }
    // The header's prefix length and the address attribute must agree: a length without an
    // address, or an address with length 0, gives no record.
    if ((rule->dst_len != 0) != record.to.has_value()) other = true;
    if (!other) out.record = RoutingRecord{record, true};
    return out;
}

// A route as the kernel shows it.
RoutingMessages::Shown routeShown(const nlmsghdr* header) {
    RoutingMessages::Shown out;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
    const std::optional<IpFamily> family = familyOf(route->rtm_family);
    // Only default routes can become records, so a destination or source prefix of any length
    // rules one out. As with rules, the key and the deletion are made all the same.
    bool other = !family || route->rtm_dst_len != 0 || route->rtm_src_len != 0 ||
                 route->rtm_tos != 0 ||
                 (route->rtm_type != RTN_UNICAST && route->rtm_type != RTN_UNREACHABLE);
    RouteRecord record;
    record.family = family.value_or(IpFamily::four);
    quint32 table = route->rtm_table;
    std::optional<quint32> metric;
    // The route's own way, when it has no next hop of its own.
    bool way = false;
    // Deleted by what tells it from any other route of its table.
    rtmsg removal{};
    removal.rtm_family = route->rtm_family;
    removal.rtm_dst_len = route->rtm_dst_len;
    removal.rtm_src_len = route->rtm_src_len;
    removal.rtm_tos = route->rtm_tos;
    removal.rtm_table = route->rtm_table;
    removal.rtm_type = route->rtm_type;
    // In a deletion this scope matches a route of any scope, so the route's own is not needed.
    removal.rtm_scope = RT_SCOPE_NOWHERE;
    Message deletion(RTM_DELROUTE, 0, &removal, sizeof removal);
    // These point into the message being read and are used before this function returns; they must
    // not be kept longer.
    QList<const rtattr*> wayAttributes;
    eachAttribute(header, sizeof(rtmsg), [&](const rtattr* a) {
        switch (a->rta_type) {
            case RTA_TABLE:
                table = u32Of(a).value_or(table);
                break;
            case RTA_PRIORITY:
                metric = u32Of(a);
                // The deletion is built while the attributes are read: what identifies the route
                // is copied as it comes, while the device and the gateway wait until it is known
                // whether there is a next hop id.
                deletion.attribute(a->rta_type, RTA_DATA(a), RTA_PAYLOAD(a));
                break;
            case RTA_NH_ID:
                record.nextHop = u32Of(a);
                deletion.attribute(a->rta_type, RTA_DATA(a), RTA_PAYLOAD(a));
                break;
            case RTA_DST:
            case RTA_SRC:
                deletion.attribute(a->rta_type, RTA_DATA(a), RTA_PAYLOAD(a));
                break;
            case RTA_OIF:
            case RTA_GATEWAY:
            case RTA_VIA:
            case RTA_MULTIPATH:
                way = true;
                wayAttributes.append(a);
                break;
            // Where the route leads, or what it does with a packet, beside
            // its next hop: nothing of the service's sets any.
            case RTA_PREFSRC:
            case RTA_ENCAP:
            case RTA_ENCAP_TYPE:
            case RTA_FLOW:
                other = true;
                break;
            // Its preference, age and metrics, and whatever a later kernel
            // adds to every route: of no bearing on where it leads.
            default:
                break;
        }
    });
    // Added after the loop, once the header's byte and RTA_TABLE have been weighed, so the
    // deletion names the table once and in full.
    deletion.u32(RTA_TABLE, table);
    // A route by a device or a gateway is told by them; one by a next hop
    // by its id alone (the kernel shows the next hop's device beside it).
    if (!record.nextHop)
        for (const rtattr* a : wayAttributes)
            if (a->rta_type == RTA_OIF || a->rta_type == RTA_GATEWAY)
                deletion.attribute(a->rta_type, RTA_DATA(a), RTA_PAYLOAD(a));
    out.deletion = deletion.done();
    out.key = table;
    record.table = table;
    // A metric equal to the family's default is dropped, so the route equals a record written
    // without one: 1024 on an IPv6 route leaves the field empty, while on an IPv4 route it stays
    // 1024.
    const quint32 defaultMetric = record.family == IpFamily::four ? 0 : defaultMetric6;
    if (metric && *metric != defaultMetric) record.metric = metric;
    // Records name a way out by next hop id alone, so a route straight through a device or a
    // gateway has none.
    if (route->rtm_type == RTN_UNICAST && !record.nextHop) other = true;
    // The kernel shows a device, the loopback one, even on an unreachable IPv6 route, so a way
    // counts against IPv4 alone.
    if (route->rtm_type == RTN_UNREACHABLE && (record.nextHop || (way && family == IpFamily::four)))
        other = true;
    if (!other) out.record = RoutingRecord{record, true};
    return out;
}

// A next hop as the kernel shows it.
RoutingMessages::Shown nextHopShown(const nlmsghdr* header) {
    RoutingMessages::Shown out;
    const auto* hop = static_cast<const nhmsg*>(NLMSG_DATA(header));
    const std::optional<IpFamily> family = familyOf(hop->nh_family);
    bool other = !family;
    NextHopRecord record;
    record.family = family.value_or(IpFamily::four);
    eachAttribute(header, sizeof(nhmsg), [&](const rtattr* a) {
        switch (a->rta_type) {
            case NHA_ID:
                out.key = u32Of(a).value_or(0);
                break;
            case NHA_OIF:
                // The kernel gives an index and the record holds a name. If the interface goes
                // between the dump and this lookup, there is no name and so no record.
                if (const std::optional<quint32> index = u32Of(a)) {
                    char name[IF_NAMESIZE] = {};
                    if (::if_indextoname(*index, name))
                        record.device = QString::fromUtf8(name);
                    else
                        other = true;
                }
                break;
            // A record says a family, an id and a device. A gateway, a group, a blackhole or an
            // encapsulation is more than that, so such a next hop gets no record.
            case NHA_GATEWAY:
            case NHA_BLACKHOLE:
            case NHA_GROUP:
            case NHA_GROUP_TYPE:
            case NHA_ENCAP:
            case NHA_ENCAP_TYPE:
            case NHA_FDB:
            case NHA_MASTER:
                other = true;
                break;
            default:
                break;
        }
    });
    record.id = out.key;
    nhmsg removal{};
    // The id alone identifies a next hop, so the fixed part stays zero.
    Message deletion(RTM_DELNEXTHOP, 0, &removal, sizeof removal);
    deletion.u32(NHA_ID, out.key);
    out.deletion = deletion.done();
    // A next hop shown without a device gets no record either, since the record's device would be
    // empty.
    if (!other && !record.device.isEmpty()) out.record = RoutingRecord{record, true};
    return out;
}

}  // namespace

// Rules and routes always give a message. A next hop gives none while its device is missing, so
// its request must be made after the interface is.
std::optional<QByteArray> RoutingMessages::request(const RoutingRecord& record) {
    if (const auto* rule = std::get_if<RuleRecord>(&record.what)) return ruleRequest(*rule);
    if (const auto* route = std::get_if<RouteRecord>(&record.what)) return routeRequest(*route);
    return nextHopRequest(std::get<NextHopRecord>(record.what));
}

RoutingMessages::RoutingMessages()
    : kernel_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
    // Without a socket the object still exists: dump then returns false, so the reading methods
    // return none, and ask does so for any list but an empty one.
    if (!kernel_) return;
    const int on = 1;
    // An answer carries the request's header alone, not its whole body; a
    // dump holds only what its request names (the table of a route dump).
    ::setsockopt(kernel_.get(), SOL_NETLINK, NETLINK_CAP_ACK, &on, sizeof on);
    ::setsockopt(kernel_.get(), SOL_NETLINK, NETLINK_GET_STRICT_CHK, &on, sizeof on);
    // When the wait runs out, recv fails, and dump and ask report failure instead of blocking for
    // good.
    const timeval wait{answerWaitMs / 1000, 0};
    ::setsockopt(kernel_.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

// Asks for everything of one kind and hands over each message as it comes. False means the listing
// is incomplete, even if take has already run, so callers must discard what they gathered. The
// pointer given to take is valid during that call alone.
bool RoutingMessages::dump(QByteArray request, const std::function<void(const nlmsghdr*)>& take) {
    if (!kernel_) return false;
    auto* header = reinterpret_cast<nlmsghdr*>(request.data());
    // Replaces the flags set by Message: a dump ends with NLMSG_DONE and needs no acknowledgement.
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header->nlmsg_seq = ++sequence_;
    if (::send(kernel_.get(), request.constData(), size_t(request.size()), 0) != request.size())
        return false;
    alignas(nlmsghdr) char buffer[32768];
    bool interrupted = false;
    for (;;) {
        const ssize_t got = ::recv(kernel_.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        int left = int(got);
        for (auto* at = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(at, left);
             at = NLMSG_NEXT(at, left)) {
            // An answer left over from an earlier exchange that gave up carries an older number
            // and is skipped.
            if (at->nlmsg_seq != sequence_) continue;
            // The kernel sets this flag when its tables changed during the dump, so entries may be
            // missing or doubled. It is checked before the end marker, which can carry it too.
            interrupted = interrupted || (at->nlmsg_flags & NLM_F_DUMP_INTR) != 0;
            if (at->nlmsg_type == NLMSG_DONE) return !interrupted;
            if (at->nlmsg_type == NLMSG_ERROR) return false;
            take(at);
        }
    }
}

std::optional<QList<RoutingMessages::Shown>> RoutingMessages::rules(IpFamily family) {
    fib_rule_hdr header{};
    header.family = familyNumber(family);
    QList<Shown> out;
    // The length test makes sure the fixed part is whole before ruleShown reads it. A failed dump
    // gives none, which is not the same as an empty list: that says no rule stands.
    if (!dump(Message(RTM_GETRULE, 0, &header, sizeof header).done(), [&](const nlmsghdr* at) {
            if (at->nlmsg_type == RTM_NEWRULE &&
                at->nlmsg_len >= NLMSG_LENGTH(sizeof(fib_rule_hdr)))
                out.append(ruleShown(at));
        }))
        return std::nullopt;
    return out;
}

std::optional<QList<RoutingMessages::Shown>> RoutingMessages::routes(IpFamily family,
                                                                     quint32 table) {
    rtmsg header{};
    header.rtm_family = familyNumber(family);
    header.rtm_table = table < 256 ? quint8(table) : quint8(RT_TABLE_UNSPEC);
    Message request(RTM_GETROUTE, 0, &header, sizeof header);
    request.u32(RTA_TABLE, table);
    QList<Shown> out;
    if (!dump(request.done(), [&](const nlmsghdr* at) {
            if (at->nlmsg_type != RTM_NEWROUTE || at->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
                return;
            // A kernel that does not filter shows every table.
            Shown shown = routeShown(at);
            // The key is the route's table, so this keeps the table asked for whether or not the
            // kernel filtered.
            if (shown.key == table) out.append(std::move(shown));
        }))
        return std::nullopt;
    return out;
}

std::optional<QList<RoutingMessages::Shown>> RoutingMessages::nextHops() {
    // The family is left 0, unspecified, so the dump covers IPv4 and IPv6 next hops together.
    nhmsg header{};
    QList<Shown> out;
    if (!dump(Message(RTM_GETNEXTHOP, 0, &header, sizeof header).done(), [&](const nlmsghdr* at) {
            if (at->nlmsg_type == RTM_NEWNEXTHOP && at->nlmsg_len >= NLMSG_LENGTH(sizeof(nhmsg)))
                out.append(nextHopShown(at));
        }))
        return std::nullopt;
    return out;
}

// Sends all requests at once and returns one number for each, in the same order: 0 for done, a
// negative errno for refused. One refusal does not stop those after it, so the caller must look at
// each number.
std::optional<QList<int>> RoutingMessages::ask(const QList<QByteArray>& requests) {
    if (requests.isEmpty()) return QList<int>{};
    if (!kernel_) return std::nullopt;
    QByteArray batch;
    // Numbers run on from the last exchange: with sequence_ at 7, three requests get 8, 9 and 10,
    // and an answer numbered 9 belongs to index 1.
    const quint32 first = sequence_ + 1;
    for (QByteArray request : requests) {
        reinterpret_cast<nlmsghdr*>(request.data())->nlmsg_seq = ++sequence_;
        // Each message is already padded to 4 bytes, so the next can follow directly.
        batch += request;
    }
    sockaddr_nl to{};
    to.nl_family = AF_NETLINK;
    if (::sendto(kernel_.get(), batch.constData(), size_t(batch.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to) != ssize_t(batch.size()))
        return std::nullopt;
    // The kernel handles the messages in order and answers each.
    QList<int> answers(requests.size(), 1);
    qsizetype left = requests.size();
    alignas(nlmsghdr) char buffer[32768];
    while (left > 0) {
        const ssize_t got = ::recv(kernel_.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        // The requests were already sent, so none here does not mean that nothing changed: some or
        // all may have taken effect.
        if (got <= 0) return std::nullopt;
        int size = int(got);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, size);
             header = NLMSG_NEXT(header, size)) {
            // A success comes as NLMSG_ERROR too, with the error 0.
            if (header->nlmsg_type != NLMSG_ERROR ||
                header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                continue;
            const qint64 at = qint64(header->nlmsg_seq) - qint64(first);
            // Leftovers from an earlier exchange fall below 0, and a repeated answer finds its
            // place filled; counting either would end the wait too early.
            if (at < 0 || at >= requests.size() || answers[qsizetype(at)] != 1) continue;
            answers[qsizetype(at)] = static_cast<const nlmsgerr*>(NLMSG_DATA(header))->error;
            --left;
        }
    }
    return answers;
}

}  // namespace vesk::tunnel
