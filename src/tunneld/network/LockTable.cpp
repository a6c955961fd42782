#include "LockTable.h"

#include "TableListing.h"
#include "system/SystemCommand.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netlink.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace vesk::tunnel::LockTable {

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

QByteArray ruleset(const RoutePlan& plan, const Exceptions& exceptions, Write write) {
    if (!plainInterfaceName(plan.tunName)) return {};
    const QString table = family() + u' ' + tableName();
    const QString hook = u"\t\ttype filter hook output priority filter; policy drop;\n"_s;
    QString out;
    if (write == Write::whole) {
        // Made first so that its deletion never fails: the table of an
        // earlier run goes with the same transaction that writes this one.
        out += u"table "_s + table + u"\ndelete table "_s + table + u"\n"_s;
    } else {
        // The chain as it stands (made when missing), emptied, then filled
        // in the same transaction: it stays hooked and dropping throughout.
        // The kernel unhooks a deleted chain before it turns a new one's
        // policy to drop, so a table deleted and made anew lets packets
        // pass for that moment of every write.
        out += u"table "_s + table + u" {\n\tchain output {\n"_s + hook + u"\t}\n}\n"_s;
        out += u"flush table "_s + table + u"\n"_s;
    }
    out += u"table "_s + table + u" {\n"_s;
    out += u"\tchain output {\n"_s;
    out += hook;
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
    // The network's own DHCP conversation, on any network: a lease is
    // renewed by unicast to its server, from the link's own address on the
    // link, whose network may be a public one the prefixes below leave out.
    // Only the DHCP clients' accounts, as they stand at this write, may
    // send it: port 68 is any account's where unprivileged ports start low.
    QStringList clients;
    for (const uid_t uid : DhcpLinks::clientAccounts()) clients.append(QString::number(uid));
    const QString senders = u"meta skuid { "_s + clients.join(u", "_s) + u" } "_s;
    for (const DhcpLink& dhcp : exceptions.dhcp4) {
        const std::optional<QString> own =
            prefixText(dhcp.address + u"/32"_s, QAbstractSocket::IPv4Protocol);
        const std::optional<QString> network =
            prefixText(dhcp.prefix, QAbstractSocket::IPv4Protocol);
        if (!own || !network || !plainInterfaceName(dhcp.link)) continue;
        // Never wider than a LAN, whatever the network declares.
        if (QHostAddress::parseSubnet(*network).second < DhcpLinks::widestNetwork) continue;
        out += u"\t\toifname \""_s + dhcp.link + u"\" "_s + senders + u"ip saddr "_s +
               own->chopped(3) + u" ip daddr "_s + *network +
               u" udp sport 68 udp dport 67 accept\n"_s;
    }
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

namespace {

// A rule's statements with any counter's numbers left out: they count
// packets, they are not what the rule does.
QJsonArray withoutCounts(const QJsonArray& statements) {
    QJsonArray out;
    for (const QJsonValue& statement : statements) {
        const QJsonObject object = statement.toObject();
        if (object.contains(u"counter"_s) && object.size() == 1)
            out.append(QJsonObject{{u"counter"_s, QJsonValue::Null}});
        else
            out.append(statement);
    }
    return out;
}

// A value with each anonymous set's elements named once: nft's echo of a
// write into a table that stood names them twice, and a set holds each
// element once whatever its text says.
QJsonValue withSetsOnce(const QJsonValue& value) {
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : value.toArray()) out.append(withSetsOnce(item));
        return out;
    }
    if (!value.isObject()) return value;
    QJsonObject out = value.toObject();
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (it.key() == u"set"_s && it.value().isArray()) {
            QJsonArray once;
            for (const QJsonValue& element : it.value().toArray())
                if (const QJsonValue named = withSetsOnce(element); !once.contains(named))
                    once.append(named);
            it.value() = once;
        } else {
            it.value() = withSetsOnce(it.value());
        }
    }
    return out;
}

}  // namespace

std::optional<QByteArray> standing(QByteArrayView json) {
    const QJsonArray items =
        QJsonDocument::fromJson(json.toByteArray()).object().value(u"nftables"_s).toArray();
    const QString family = LockTable::family();
    const QString name = tableName();
    bool found = false;
    // Each object by its kind and name: one declared again in an echo (a
    // chain as it stands, then filled) is the same object.
    QMap<std::pair<QString, QString>, QByteArray> objects;
    QList<std::pair<QString, QJsonObject>> rules;
    for (const QJsonValue& item : items) {
        QJsonObject entry = item.toObject();
        // An echo says what its transaction added; a listing, what stands.
        const bool added = entry.contains(u"add"_s);
        if (added) entry = entry.value(u"add"_s).toObject();
        if (entry.size() != 1) continue;
        const QString kind = entry.constBegin().key();
        QJsonObject object = entry.constBegin().value().toObject();
        if (object.value(u"family"_s).toString() != family) continue;
        const bool table = kind == u"table"_s;
        if ((table ? object.value(u"name"_s) : object.value(u"table"_s)).toString() != name)
            continue;
        object.remove(u"handle"_s);
        // A listing names the table; an echo of a write into the table that
        // stood names only what it added to it.
        found = found || table || added;
        if (table) {
            // The table made anew: what came before it was deleted with it.
            objects.clear();
            rules.clear();
            // An echo of a write into the table that stood tells nothing of
            // the table itself; only what it carries beyond its name (a flag
            // that puts every chain of it to sleep) is part of what it holds.
            if (object.size() == 2) continue;
        }
        if (kind == u"rule"_s) {
            object.insert(u"expr"_s,
                          withSetsOnce(withoutCounts(object.value(u"expr"_s).toArray())));
            rules.append({object.value(u"chain"_s).toString(), object});
            continue;
        }
        const QString objectName = object.value(u"name"_s).toString();
        // A chain declared again is filled again: its rules are those that follow.
        if (kind == u"chain"_s)
            rules.removeIf([&](const auto& rule) { return rule.first == objectName; });
        objects.insert({kind, objectName},
                       QJsonDocument(QJsonObject{{kind, object}}).toJson(QJsonDocument::Compact));
    }
    if (!found) return std::nullopt;
    // Chains and other objects in any order; rules in their chain's order.
    std::ranges::stable_sort(rules, {}, &std::pair<QString, QJsonObject>::first);
    QList<QByteArray> sorted = objects.values();
    std::ranges::sort(sorted);
    QByteArray out;
    for (const QByteArray& object : sorted) out += object + '\n';
    for (const auto& rule : rules)
        out += QJsonDocument(QJsonObject{{u"rule"_s, rule.second}}).toJson(QJsonDocument::Compact) +
               '\n';
    return out;
}

bool holdsMoreThanItsChain(QByteArrayView json) {
    const std::optional<QByteArray> held = standing(json);
    if (!held) return false;
    for (const QByteArray& line : held->split('\n')) {
        if (line.isEmpty() || line.startsWith("{\"rule\":")) continue;
        const QJsonObject chain =
            QJsonDocument::fromJson(line).object().value(u"chain"_s).toObject();
        if (chain.isEmpty() || chain.value(u"name"_s).toString() != u"output"_s) return true;
    }
    return false;
}

QString nftProgram() {
    return SystemCommand::systemProgram({"/usr/sbin/nft", "/sbin/nft"});
}

namespace {

// A file only this process holds, closed with its holder.
class MemoryFile {
public:
    explicit MemoryFile(const QByteArray& content)
        : fd_(::memfd_create("vesk-ruleset", MFD_CLOEXEC)) {
        qsizetype at = 0;
        while (fd_ && at < content.size()) {
            const ssize_t wrote =
                ::write(fd_.get(), content.constData() + at, size_t(content.size() - at));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                fd_.reset();
                return;
            }
            at += wrote;
        }
    }
    // A path that opens it anew from its start; empty when there is none.
    QString path() const {
        return fd_ ? u"/proc/self/fd/"_s + QString::number(fd_.get()) : QString();
    }

private:
    quelt::Descriptor fd_;
};

}  // namespace

Applier systemApplier() {
    return [program = nftProgram()](const QByteArray& rules) -> std::optional<QByteArray> {
        if (program.isEmpty() || rules.isEmpty()) return std::nullopt;
        // The echo is the kernel's own account of this transaction (nft
        // reads back what the kernel tells of it), never of anyone else's.
        // nft given JSON output tries its input as JSON first and reads it
        // again as a ruleset: the input is a file it can read twice, where
        // a pipe would be empty the second time.
        const MemoryFile input(rules);
        return SystemCommand::runFromFile(program, {u"-j"_s, u"-e"_s, u"-f"_s, u"-"_s},
                                          input.path(), 10000);
    };
}

Lister systemLister() {
    return [listing = std::make_shared<TableListing>(family(), tableName(), nftProgram())] {
        return listing->list();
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

}  // namespace vesk::tunnel::LockTable
