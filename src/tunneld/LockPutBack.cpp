/*
 * Turns `ip`-style argument lists into rtnetlink requests and sends them to the kernel as a single
 * batch. A request starts with the family, the object and the verb, which choose one of three
 * builders; the builder reads the remaining words into a fixed header and optional values, refuses
 * what it does not know, and only then lays out the message. The whole batch is built before a
 * socket is opened, so one command that cannot be expressed means nothing is sent. Sequence
 * numbers, counted from 1 in command order, tie the kernel's answers back to the commands.
 */
#include "LockPutBack.h"

#include "Descriptor.h"

#include <QHostAddress>

#include <linux/fib_rules.h>
#include <linux/netlink.h>
#include <linux/nexthop.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace vesk::tunnel::LockPutBack {

using namespace Qt::StringLiterals;

namespace {

// The kernel's answer is awaited this long at most.
constexpr int answerWaitMs = 5000;

// One netlink message being made: its header, its fixed part and its
// attributes, each aligned as the kernel reads them.
class Message {
public:
    Message(quint16 type, quint32 sequence, const void* fixed, size_t size) {
        nlmsghdr header{};
        header.nlmsg_type = type;
        // Added only where none equal stands; every message answered.
        header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_EXCL;
        header.nlmsg_seq = sequence;
        append(&header, sizeof header);
        append(fixed, size);
    }
    // The stored length covers the attribute's header and value but not the padding after it: a
    // 4-byte value gives 8, a 1-byte one gives 5 followed by three zero bytes. The kernel rounds
    // up by itself to find the next attribute.
    void attribute(quint16 type, const void* data, size_t size) {
        rtattr head{};
        head.rta_type = type;
        head.rta_len = quint16(RTA_LENGTH(size));
        append(&head, sizeof head);
        append(data, size);
    }
    void u32(quint16 type, quint32 value) { attribute(type, &value, sizeof value); }
    // The total is known only once the last attribute is in, so the length is written here, over
    // the zero left by the constructor; it is the header's first field, hence offset 0. A rule
    // with only a priority and table 100 comes to 16 + 12 + 8 = 36 bytes.
    QByteArray done() {
        const quint32 length = quint32(bytes_.size());
        std::memcpy(bytes_.data(), &length, sizeof length);
        return bytes_;
    }

private:
    // Pads with zeros to a multiple of four, so every piece starts aligned and finished messages
    // can be joined end to end without gaps of their own.
    void append(const void* data, size_t size) {
        bytes_.append(static_cast<const char*>(data), qsizetype(size));
        bytes_.append(QByteArray(qsizetype(NLMSG_ALIGN(size) - size), '\0'));
    }
    QByteArray bytes_;
};

// The entire text must be one decimal number no greater than `most`. A sign, a space, trailing
// letters, an empty text or a value past 32 bits gives nothing, so "12a" is refused rather than
// read as 12.
std::optional<quint32> whole(const QString& text, quint32 most = 0xffffffffu) {
    const QByteArray latin = text.toLatin1();
    quint32 value = 0;
    const auto [end, error] =
        std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    if (error != std::errc() || end != latin.constData() + latin.size() || latin.isEmpty() ||
        value > most)
        return std::nullopt;
    return value;
}

// "a-b", or one number for both ends.
std::optional<std::pair<quint32, quint32>> range(const QString& text, quint32 most) {
    // "100-200" gives 100 and 200, "53" gives 53 and 53. A missing end, as in "-5" or "5-", leaves
    // an empty half that does not parse, and a reversed range is refused.
    const qsizetype dash = text.indexOf(u'-');
    const std::optional<quint32> first = whole(dash < 0 ? text : text.first(dash), most);
    const std::optional<quint32> last = whole(dash < 0 ? text : text.sliced(dash + 1), most);
    if (!first || !last || *first > *last) return std::nullopt;
    return std::pair{*first, *last};
}

// "main" is the one table name understood; other tables must be given by number.
std::optional<quint32> tableNumber(const QString& text) {
    if (text == u"main") return RT_TABLE_MAIN;
    return whole(text);
}

std::optional<quint8> family(const QString& option) {
    if (option == u"-4") return AF_INET;
    if (option == u"-6") return AF_INET6;
    return std::nullopt;
}

// Reads the words after `rule add`. Values are gathered first and the message laid out at the end,
// because the table's place depends on the action and on the size of its number, whatever order
// the words come in.
std::optional<QByteArray> rule(quint8 inFamily, const QStringList& words, quint32 sequence) {
    fib_rule_hdr header{};
    header.family = inFamily;
    header.action = FR_ACT_TO_TBL;
    std::optional<quint32> priority;
    std::optional<quint32> table;
    std::optional<std::pair<quint32, quint32>> uids;
    std::optional<quint8> protocol;
    std::optional<std::pair<quint32, quint32>> ports;
    std::optional<quint32> suppress;
    QByteArray destination;
    for (qsizetype at = 0; at < words.size(); ++at) {
        const QString& word = words[at];
        if (word == u"unreachable") {
            header.action = FR_ACT_UNREACHABLE;
            continue;
        }
        // Every word but "unreachable" takes a value. The index moves past that value here, so it
        // is never read as a keyword itself.
        if (at + 1 >= words.size()) return std::nullopt;
        const QString& value = words[++at];
        if (word == u"priority") {
            // A priority that does not parse leaves this empty and is refused after the loop,
            // together with one that was never given.
            priority = whole(value);
        } else if (word == u"table") {
            table = tableNumber(value);
            if (!table) return std::nullopt;
        } else if (word == u"uidrange") {
            // The highest 32-bit number is left out because it is the reserved "no user" id, not a
            // user a range could hold.
            uids = range(value, 0xfffffffeu);
            if (!uids) return std::nullopt;
        } else if (word == u"ipproto") {
            if (value == u"udp")
                protocol = IPPROTO_UDP;
            else if (value == u"tcp")
                protocol = IPPROTO_TCP;
            else
                return std::nullopt;
        } else if (word == u"dport") {
            ports = range(value, 0xffff);
            if (!ports) return std::nullopt;
        } else if (word == u"suppress_prefixlength") {
            suppress = whole(value, 128);
            if (!suppress) return std::nullopt;
        } else if (word == u"to") {
            const std::pair<QHostAddress, int> prefix = QHostAddress::parseSubnet(value);
            const bool four = prefix.first.protocol() == QAbstractSocket::IPv4Protocol;
            // A prefix length below zero is how parseSubnet reports text it cannot read. The
            // address must also be of the rule's own family, since the kernel reads the
            // destination's bytes by the family in the header.
            if (prefix.second < 0 || four != (inFamily == AF_INET)) return std::nullopt;
            header.dst_len = quint8(prefix.second);
            if (four) {
                const quint32 address = htonl(prefix.first.toIPv4Address());
                destination = QByteArray(reinterpret_cast<const char*>(&address), 4);
            } else {
                const Q_IPV6ADDR address = prefix.first.toIPv6Address();
                destination = QByteArray(reinterpret_cast<const char*>(address.c), 16);
            }
        } else {
            return std::nullopt;
        }
    }
    if (!priority) return std::nullopt;
    // A rule that is no lookup names no table; one with none named looks up
    // the main table, as `ip` has it.
    if (header.action == FR_ACT_UNREACHABLE && table) return std::nullopt;
    if (header.action == FR_ACT_TO_TBL && !table) table = RT_TABLE_MAIN;
    // The header has only one byte for the table. Table 100 fits there; table 1000 leaves the byte
    // at zero and travels in an attribute of its own below.
    if (table && *table < 256) header.table = quint8(*table);
    Message message(RTM_NEWRULE, sequence, &header, sizeof header);
    message.u32(FRA_PRIORITY, *priority);
    if (table && *table >= 256) message.u32(FRA_TABLE, *table);
    if (!destination.isEmpty())
        message.attribute(FRA_DST, destination.constData(), size_t(destination.size()));
    if (uids) {
        const fib_rule_uid_range value{uids->first, uids->second};
        message.attribute(FRA_UID_RANGE, &value, sizeof value);
    }
    if (protocol) message.attribute(FRA_IP_PROTO, &*protocol, sizeof *protocol);
    if (ports) {
        const fib_rule_port_range value{quint16(ports->first), quint16(ports->second)};
        message.attribute(FRA_DPORT_RANGE, &value, sizeof value);
    }
    if (suppress) message.u32(FRA_SUPPRESS_PREFIXLEN, *suppress);
    return message.done();
}

// Reads the words after `route replace`. The default destination needs no attribute: a destination
// length left at zero, with no address given, already means every address.
std::optional<QByteArray> route(quint8 inFamily, const QStringList& words, quint32 sequence) {
    rtmsg header{};
    header.rtm_family = inFamily;
    header.rtm_protocol = RTPROT_BOOT;
    header.rtm_scope = RT_SCOPE_UNIVERSE;
    header.rtm_type = RTN_UNICAST;
    bool isDefault = false;
    std::optional<quint32> table;
    std::optional<quint32> metric;
    std::optional<quint32> nextHop;
    for (qsizetype at = 0; at < words.size(); ++at) {
        const QString& word = words[at];
        if (word == u"unreachable") {
            header.rtm_type = RTN_UNREACHABLE;
            continue;
        }
        if (word == u"default") {
            isDefault = true;
            continue;
        }
        if (at + 1 >= words.size()) return std::nullopt;
        const QString& value = words[++at];
        if (word == u"table")
            table = tableNumber(value);
        else if (word == u"metric")
            metric = whole(value);
        else if (word == u"nhid")
            nextHop = whole(value);
        else
            return std::nullopt;
        if (!table && word == u"table") return std::nullopt;
    }
    // Only defaults: an unreachable one, or one by a next hop.
    if (!isDefault || !table || (header.rtm_type == RTN_UNREACHABLE) == nextHop.has_value())
        return std::nullopt;
    // Unlike in a rule, the table's full number is always sent as an attribute too; the byte here
    // repeats it only where it fits, so a large number is never cut short into another table's.
    header.rtm_table = *table < 256 ? quint8(*table) : quint8(RT_TABLE_UNSPEC);
    Message message(RTM_NEWROUTE, sequence, &header, sizeof header);
    message.u32(RTA_TABLE, *table);
    if (metric) message.u32(RTA_PRIORITY, *metric);
    if (nextHop) message.u32(RTA_NH_ID, *nextHop);
    return message.done();
}

// Takes exactly "id N dev NAME". The device name is looked up at the moment of building, and an
// index of 0 means no such device: the command then has no request, and the whole batch it belongs
// to is not sent.
std::optional<QByteArray> nexthop(quint8 inFamily, const QStringList& words, quint32 sequence) {
    if (words.size() != 4 || words[0] != u"id" || words[2] != u"dev") return std::nullopt;
    const std::optional<quint32> id = whole(words[1]);
    const QByteArray device = words[3].toUtf8();
    const unsigned index = ::if_nametoindex(device.constData());
    if (!id || *id == 0 || index == 0) return std::nullopt;
    nhmsg header{};
    header.nh_family = inFamily;
    Message message(RTM_NEWNEXTHOP, sequence, &header, sizeof header);
    message.u32(NHA_ID, *id);
    message.u32(NHA_OIF, index);
    return message.done();
}

}  // namespace

std::optional<QByteArray> request(const QStringList& arguments, quint32 sequence) {
    if (arguments.size() < 3) return std::nullopt;
    const std::optional<quint8> inFamily = family(arguments[0]);
    if (!inFamily) return std::nullopt;
    const QStringList words = arguments.sliced(3);
    if (arguments[1] == u"rule" && arguments[2] == u"add") return rule(*inFamily, words, sequence);
    // Despite the verb, both `replace` forms are sent with the same add-only flags as a rule, so
    // what already stands is kept and not overwritten.
    if (arguments[1] == u"route" && arguments[2] == u"replace")
        return route(*inFamily, words, sequence);
    if (arguments[1] == u"nexthop" && arguments[2] == u"replace")
        return nexthop(*inFamily, words, sequence);
    return std::nullopt;
}

bool putBack(const QList<PolicyRoutes::Command>& commands) {
    QByteArray batch;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        // Numbering from 1 keeps 0 free for messages that answer none of these requests. The order
        // of the list is kept, so a next hop must come before the route that names it.
        const std::optional<QByteArray> one = request(commands[i].arguments, quint32(i + 1));
        if (!one) return false;
        batch += *one;
    }
    if (commands.isEmpty()) return true;
    const quelt::Descriptor kernel(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!kernel) return false;
    // An answer carries the request's header alone, not its whole body.
    const int on = 1;
    ::setsockopt(kernel.get(), SOL_NETLINK, NETLINK_CAP_ACK, &on, sizeof on);
    // The limit applies to each receive, not to the whole exchange. When it runs out, the receive
    // below fails and the result is false.
    const timeval wait{answerWaitMs / 1000, 0};
    ::setsockopt(kernel.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // The port id stays zero, which addresses the kernel itself.
    sockaddr_nl to{};
    to.nl_family = AF_NETLINK;
    if (::sendto(kernel.get(), batch.constData(), size_t(batch.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to) != ssize_t(batch.size()))
        return false;
    // The kernel handles the messages in order and answers each.
    QList<bool> answered(commands.size(), false);
    // Counts commands still unanswered; answers may come spread over several receives, so the loop
    // runs until this reaches zero.
    qsizetype left = commands.size();
    bool stands = true;
    alignas(nlmsghdr) char buffer[32768];
    while (left > 0) {
        const ssize_t got = ::recv(kernel.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        // False here does not mean nothing changed: the kernel may already have added some or all
        // of the batch, and none of it is undone.
        if (got <= 0) return false;
        int size = int(got);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, size);
             header = NLMSG_NEXT(header, size)) {
            // Success arrives as this type as well, with an error code of 0, because every request
            // asks for an acknowledgement.
            if (header->nlmsg_type != NLMSG_ERROR ||
                header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                continue;
            const quint32 sequence = header->nlmsg_seq;
            // An answer counts once and only for a number that was sent. Otherwise a stray or
            // repeated one would lower the count and end the wait while a command was still
            // unanswered.
            if (sequence == 0 || sequence > quint32(commands.size()) ||
                answered[qsizetype(sequence - 1)])
                continue;
            answered[qsizetype(sequence - 1)] = true;
            --left;
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
            // A refusal does not end the loop, so the remaining answers are still read. With
            // answers 0, -EEXIST and -EPERM, the first two commands stand and the third makes the
            // whole result false.
            if (error->error != 0 && error->error != -EEXIST) stands = false;
        }
    }
    return stands;
}

}  // namespace vesk::tunnel::LockPutBack
