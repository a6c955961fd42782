#include "KillSwitch.h"

#include "SystemCommand.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

namespace vesk::tunnel::KillSwitch {

using namespace Qt::StringLiterals;

namespace {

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

QString nftProgram() {
    return SystemCommand::systemProgram({"/usr/sbin/nft", "/sbin/nft"});
}

Applier systemApplier() {
    return [program = nftProgram()](const QByteArray& rules) {
        if (program.isEmpty() || rules.isEmpty()) return false;
        return SystemCommand::run(program, {u"-f"_s, u"-"_s}, rules, 10000).has_value();
    };
}

}  // namespace vesk::tunnel::KillSwitch
