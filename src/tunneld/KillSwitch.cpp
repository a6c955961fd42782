#include "KillSwitch.h"

#include "SystemCommand.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vesk::tunnel::KillSwitch {

using namespace Qt::StringLiterals;

namespace {

// NFPROTO_INET, whose header clashes with the C library's.
constexpr quint8 inetFamily = 1;

// A prefix as nft reads it, written anew from the address it names; nothing
// when the text is not a prefix of that family.
std::optional<QString> prefixText(const QString& text, QAbstractSocket::NetworkLayerProtocol want) {
    const bool plain = std::ranges::all_of(text, [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') ||
               c == u'.' || c == u':' || c == u'/';
    });
    if (!plain || text.count(u'/') != 1) return std::nullopt;
    const std::pair<QHostAddress, int> subnet = QHostAddress::parseSubnet(text);
    if (subnet.first.protocol() != want || subnet.second < 0) return std::nullopt;
    return subnet.first.toString() + u'/' + QString::number(subnet.second);
}

QStringList prefixes(const QStringList& fixed, const QStringList& onLink,
                     QAbstractSocket::NetworkLayerProtocol want) {
    QStringList out;
    for (const QStringList* list : {&fixed, &onLink})
        for (const QString& text : *list)
            if (const std::optional<QString> prefix = prefixText(text, want);
                prefix && !out.contains(*prefix))
                out.append(*prefix);
    return out;
}

bool plainInterfaceName(const QString& name) {
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(u"[A-Za-z0-9_.-]{1,15}"_s));
    return plain.match(name).hasMatch() && name != u"." && name != u"..";
}

}  // namespace

QString family() {
    return u"inet"_s;
}

QString tableName() {
    return u"vesk"_s;
}

QByteArray ruleset(const RoutePlan& plan, const Exceptions& exceptions) {
    if (!plainInterfaceName(plan.tunName)) return {};
    const QString table = family() + u' ' + tableName();
    QString out;
    // Made first so that its deletion never fails: the table of an earlier
    // run goes with the same transaction that writes this one.
    out += u"table "_s + table + u"\ndelete table "_s + table + u"\n"_s;
    out += u"table "_s + table + u" {\n"_s;
    out += u"\tchain output {\n"_s;
    out += u"\t\ttype filter hook output priority filter; policy drop;\n"_s;
    out += u"\t\toifname \"lo\" accept\n"_s;
    out += u"\t\toifname \""_s + plan.tunName + u"\" accept\n"_s;
    out += u"\t\tmeta skuid "_s + QString::number(exceptions.coreUid) + u" accept\n"_s;
    // A packet whose destination is only its first hop: an exempted one
    // would carry it on beyond the local networks.
    out += u"\t\texthdr rt exists drop\n"_s;
    out += u"\t\tip option lsrr exists drop\n"_s;
    out += u"\t\tip option ssrr exists drop\n"_s;
    // Names go into the tunnel, to a resolver of the LAN too.
    out += u"\t\tmeta l4proto { tcp, udp } th dport 53 drop\n"_s;
    // One rule a prefix: prefixes that overlap (a link-local one of a link
    // within 169.254.0.0/16) would be refused in one set.
    for (const QString& prefix : prefixes(PolicyRoutes::localNetworks4(), exceptions.onLink4,
                                          QAbstractSocket::IPv4Protocol))
        out += u"\t\tip daddr "_s + prefix + u" accept\n"_s;
    for (const QString& prefix : prefixes(PolicyRoutes::localNetworks6(), exceptions.onLink6,
                                          QAbstractSocket::IPv6Protocol))
        out += u"\t\tip6 daddr "_s + prefix + u" accept\n"_s;
    out +=
        u"\t\ticmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } "
        u"ip6 hoplimit 255 accept\n"_s;
    out += u"\t}\n}\n"_s;
    return out.toLatin1();
}

QByteArray removal() {
    const QByteArray table = (family() + u' ' + tableName()).toLatin1();
    return "table " + table + "\ndelete table " + table + "\n";
}

qsizetype tableLines(QByteArrayView text) {
    const QByteArray opening = "table " + (family() + u' ' + tableName()).toLatin1() + " {";
    qsizetype at = 0;
    qsizetype lines = -1;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0) end = text.size();
        const QByteArrayView line = text.sliced(at, end - at).trimmed();
        at = end + 1;
        if (lines < 0 && line == opening) lines = 0;
        if (lines >= 0 && !line.isEmpty()) ++lines;
    }
    return std::max<qsizetype>(lines, 0);
}

QString nftProgram() {
    return SystemCommand::systemProgram({"/usr/sbin/nft", "/sbin/nft"});
}

Applier systemApplier() {
    return [program = nftProgram()](const QByteArray& rules) {
        if (program.isEmpty() || rules.isEmpty()) return false;
        return SystemCommand::run(program, {u"-f"_s, u"-"_s}, rules, 10000).has_value();
    };
}

Lister systemLister() {
    return [program = nftProgram()]() -> std::optional<QByteArray> {
        if (program.isEmpty()) return std::nullopt;
        return SystemCommand::run(program, {u"list"_s, u"table"_s, family(), tableName()}, 10000);
    };
}

quelt::Descriptor openWatch() {
    quelt::Descriptor socket(
        ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_NETFILTER));
    if (!socket) return {};
    sockaddr_nl where{};
    where.nl_family = AF_NETLINK;
    const int group = NFNLGRP_NFTABLES;
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::setsockopt(socket.get(), SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) != 0)
        return {};
    return socket;
}

bool touchesTable(QByteArrayView messages) {
    const QByteArray name = tableName().toLatin1();
    qsizetype at = 0;
    while (at < messages.size()) {
        nlmsghdr header{};
        if (messages.size() - at < qsizetype(sizeof header)) return true;
        std::memcpy(&header, messages.data() + at, sizeof header);
        const qsizetype length = header.nlmsg_len;
        if (length < qsizetype(NLMSG_LENGTH(sizeof(nfgenmsg))) || length > messages.size() - at)
            return true;
        const QByteArrayView message = messages.sliced(at, length);
        at += NLMSG_ALIGN(length);
        if (NFNL_SUBSYS_ID(header.nlmsg_type) != NFNL_SUBSYS_NFTABLES) continue;
        // The end of each transaction, with no table of its own.
        if (NFNL_MSG_TYPE(header.nlmsg_type) == NFT_MSG_NEWGEN) continue;
        nfgenmsg general{};
        std::memcpy(&general, message.data() + NLMSG_HDRLEN, sizeof general);
        if (general.nfgen_family != inetFamily) continue;
        // Tables, chains, rules, sets, their elements, objects and flow
        // tables all name their table in the attribute of number 1.
        qsizetype attribute = NLMSG_LENGTH(sizeof(nfgenmsg));
        attribute = NLMSG_ALIGN(attribute);
        while (attribute + qsizetype(sizeof(nlattr)) <= message.size()) {
            nlattr item{};
            std::memcpy(&item, message.data() + attribute, sizeof item);
            if (item.nla_len < sizeof item || attribute + item.nla_len > message.size())
                return true;
            if ((item.nla_type & NLA_TYPE_MASK) == NFTA_TABLE_NAME) {
                const QByteArrayView value =
                    message.sliced(attribute + NLA_HDRLEN, item.nla_len - NLA_HDRLEN);
                const qsizetype end = value.indexOf('\0');
                if ((end < 0 ? value : value.first(end)) == name) return true;
                break;
            }
            attribute += NLA_ALIGN(item.nla_len);
        }
    }
    return false;
}

bool readWatch(int socket) {
    bool touched = false;
    QByteArray buffer(65536, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::recv(socket, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        if (got > 0) {
            touched = touchesTable(QByteArrayView(buffer.constData(), got)) || touched;
            continue;
        }
        // Messages the kernel could not queue may have told of the table.
        if (got < 0 && errno == ENOBUFS) {
            touched = true;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return touched;
    }
}

}  // namespace vesk::tunnel::KillSwitch
