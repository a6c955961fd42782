// The firewall's table, as the service writes it for nft.
#include "TestSupport.h"

#include "network/LockTable.h"

#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netlink.h>

#include <cstring>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

const RoutePlan routesPlan{u"xray0"_s, 500, 400, 1400};

QStringList lines(const QByteArray& ruleset) {
    QStringList out;
    for (const QString& line : QString::fromLatin1(ruleset).split(u'\n'))
        if (!line.trimmed().isEmpty()) out.append(line.trimmed());
    return out;
}

TEST(LockTable, NothingLeavesButByTheTunnelSaveTheNamedExceptions) {
    const Exceptions exceptions{990, {u"192.168.1.0/24"_s}, {u"fd00:1::/64"_s}};
    const QStringList rules = lines(LockTable::ruleset(routesPlan, exceptions));
    // The table of an earlier run is written over in the same transaction:
    // its chain, made when missing, stays hooked and dropping while it is
    // emptied and filled.
    EXPECT_EQ(rules.mid(0, 7),
              (QStringList{u"table inet vesk {"_s, u"chain output {"_s,
                           u"type filter hook output priority filter; policy drop;"_s, u"}"_s,
                           u"}"_s, u"flush table inet vesk"_s, u"table inet vesk {"_s}));
    // Written whole, it goes with all it holds, in the same transaction.
    const QStringList whole =
        lines(LockTable::ruleset(routesPlan, exceptions, LockTable::Write::whole));
    EXPECT_EQ(whole.mid(0, 3), (QStringList{u"table inet vesk"_s, u"delete table inet vesk"_s,
                                            u"table inet vesk {"_s}));
    EXPECT_EQ(whole.mid(3), rules.mid(7));
    EXPECT_EQ(rules.mid(7),
              (QStringList{
                  u"chain output {"_s,
                  u"type filter hook output priority filter; policy drop;"_s,
                  u"oifname \"lo\" accept"_s,
                  u"oifname \"xray0\" accept"_s,
                  u"meta skuid 990 accept"_s,
                  // A packet that names its own way leaves by its first hop
                  // only to be carried on: not even to the local networks.
                  u"exthdr rt exists drop"_s,
                  u"ip option lsrr exists drop"_s,
                  u"ip option ssrr exists drop"_s,
                  // Names to the local networks go into the tunnel.
                  u"meta l4proto { tcp, udp } th dport 53 drop"_s,
                  u"ip daddr 169.254.0.0/16 accept"_s,
                  u"ip daddr 224.0.0.0/4 accept"_s,
                  u"ip daddr 255.255.255.255/32 accept"_s,
                  u"ip daddr 192.168.1.0/24 accept"_s,
                  u"ip6 daddr fe80::/10 accept"_s,
                  u"ip6 daddr ff00::/8 accept"_s,
                  u"ip6 daddr fd00:1::/64 accept"_s,
                  u"icmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } ip6 "
                  u"hoplimit 255 accept"_s,
                  u"}"_s,
                  u"}"_s,
              }));
    EXPECT_EQ(lines(LockTable::removal()),
              (QStringList{u"table inet vesk"_s, u"delete table inet vesk"_s}));
}

TEST(LockTable, OnlyPrefixesReadBackAsSuchReachTheRuleset) {
    const struct {
        QStringList four;
        QStringList six;
        QStringList expected;
    } cases[] = {
        // A prefix is written as its network, in its own family only.
        {{u"192.168.1.7/24"_s}, {}, {u"ip daddr 192.168.1.0/24 accept"_s}},
        {{u"fd00::1/64"_s}, {u"10.1.0.0/16"_s}, {}},
        {{u"169.254.0.0/16"_s}, {}, {}},  // already there once
        {{u"10.0.0.0/8 accept; flush ruleset"_s, u"10.0.0.0/8\n}\ntable ip x {"_s, u" 10.0.0.0/8"_s,
          u"10.0.0.0/33"_s, u"10.0.0.0"_s, u""_s},
         {u"fd00::/64 accept"_s, u"fd00::/129"_s},
         {}},
    };
    const QStringList fixed = lines(LockTable::ruleset(routesPlan, {990, {}, {}}));
    for (const auto& c : cases) {
        QStringList added = lines(LockTable::ruleset(routesPlan, {990, c.four, c.six}));
        for (const QString& line : fixed) added.removeOne(line);
        EXPECT_EQ(added, c.expected) << c.four.join(u' ').toStdString();
    }
}

// The network's DHCP conversation is let out for the DHCP clients' accounts
// alone (root's, and those of Debian's clients that exist here), and only
// on a network no wider than a LAN, whatever width the network declares.
TEST(LockTable, TheDhcpExceptionIsTheClientsAloneOnANetworkNoWiderThanALan) {
    QStringList clients;
    for (const uid_t uid : DhcpLinks::clientAccounts()) clients.append(QString::number(uid));
    ASSERT_EQ(clients.value(0), u"0"_s);
    const QString senders = u"{ "_s + clients.join(u", "_s) + u" }"_s;
    const struct {
        QString address;
        int length;
        QString expected;  // the rule written, none when none is
    } cases[] = {
        {u"192.0.2.2"_s, 24, u"192.0.2.0/24"_s},
        {u"198.18.4.9"_s, 16, u"198.18.0.0/16"_s},
        {u"10.1.2.3"_s, 32, u"10.1.2.3/32"_s},
        {u"198.18.4.9"_s, 15, {}},
        {u"10.1.2.3"_s, 8, {}},
        // A DHCP server's mask of 128.0.0.0.
        {u"77.1.2.3"_s, 1, {}},
    };
    const QStringList fixed = lines(LockTable::ruleset(routesPlan, {990, {}, {}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString() + "/" + std::to_string(c.length));
        const QByteArray shown =
            R"([{"ifname":"lan0","flags":[],"addr_info":[{"family":"inet","local":")" +
            c.address.toLatin1() + R"(","prefixlen":)" + QByteArray::number(c.length) +
            R"(,"scope":"global"}]}])";
        QStringList added =
            lines(LockTable::ruleset(routesPlan, {990, {}, {}, DhcpLinks::of(shown, u"xray0"_s)}));
        for (const QString& line : fixed) added.removeOne(line);
        QStringList expected;
        if (!c.expected.isEmpty())
            expected.append(u"oifname \"lan0\" meta skuid "_s + senders + u" ip saddr "_s +
                            c.address + u" ip daddr "_s + c.expected +
                            u" udp sport 68 udp dport 67 accept"_s);
        EXPECT_EQ(added, expected);
    }
}

TEST(LockTable, AnInterfaceNameThatCannotStandInARulesetGivesNone) {
    for (const QString& name :
         {u""_s, u"xray0\" accept"_s, u"x y"_s, u"a\nb"_s, u"sixteen-letters0"_s, u".."_s})
        EXPECT_TRUE(LockTable::ruleset({name, 500, 400, 1400}, {990, {}, {}}).isEmpty())
            << name.toStdString();
    EXPECT_FALSE(LockTable::ruleset({u"vesk_tun-1.a"_s, 500, 400, 1400}, {}).isEmpty());
}

// One message of the kernel's nftables news: its kind, family and the
// table it names (none for an empty name).
QByteArray news(int kind, quint8 family, const QByteArray& table,
                int subsystem = NFNL_SUBSYS_NFTABLES) {
    QByteArray attributes;
    if (!table.isEmpty()) {
        nlattr name{quint16(NLA_HDRLEN + table.size() + 1), NFTA_TABLE_NAME};
        attributes.append(reinterpret_cast<const char*>(&name), sizeof name);
        attributes.append(table);
        attributes.append('\0');
        attributes.append(QByteArray(NLA_ALIGN(attributes.size()) - attributes.size(), '\0'));
    }
    nlmsghdr header{};
    header.nlmsg_len = quint32(NLMSG_LENGTH(sizeof(nfgenmsg)) + attributes.size());
    header.nlmsg_type = quint16((subsystem << 8) | kind);
    const nfgenmsg general{family, NFNETLINK_V0, 0};
    QByteArray out(reinterpret_cast<const char*>(&header), sizeof header);
    out.append(reinterpret_cast<const char*>(&general), sizeof general);
    return out + attributes;
}

// What a write made, as nft 1.0.6 echoed it (the table existed before: it
// is made, deleted and made again in one transaction), and the same table
// as nft lists it later: the handles are the kernel's numbering, the
// counter's numbers its counts. What the table holds is told apart from
// what it is numbered or has counted, whoever changed it and however like
// the original the change looks.
// A table as `nft -j list table` shows it: its chain and two rules.
QByteArray listedTable() {
    return R"({"nftables": [{"metainfo": {"version": "1.0.6", "release_name": "Lester Gooch #5", )"
           R"("json_schema_version": 1}}, {"table": {"family": "inet", "name": "vesk", "handle": 5}}, )"
           R"({"chain": {"family": "inet", "table": "vesk", "name": "output", "handle": 1, "type": )"
           R"("filter", "hook": "output", "prio": 0, "policy": "drop"}}, {"rule": {"family": )"
           R"("inet", "table": "vesk", "chain": "output", "handle": 2, "expr": [{"match": {"op": )"
           R"("==", "left": {"meta": {"key": "oifname"}}, "right": "lo"}}, {"accept": null}]}}, )"
           R"({"rule": {"family": "inet", "table": "vesk", "chain": "output", "handle": 3, "expr": )"
           R"([{"match": {"op": "==", "left": {"payload": {"protocol": "ip", "field": "daddr"}}, )"
           R"("right": {"prefix": {"addr": "10.0.0.0", "len": 8}}}}, {"counter": {"packets": 0, )"
           R"("bytes": 0}}, {"accept": null}]}}]})";
}

TEST(LockTable, TheTableIsFoundByWhatItHoldsNeverByItsShape) {
    const QByteArray echo =
        R"({"nftables": [{"add": {"table": {"family": "inet", "name": "vesk", "handle": 4}}}, )"
        R"({"add": {"table": {"family": "inet", "name": "vesk", "handle": 5}}}, )"
        R"({"add": {"chain": {"family": "inet", "table": "vesk", "name": "output", "handle": 1, )"
        R"("type": "filter", "hook": "output", "prio": 0, "policy": "drop"}}}, )"
        R"({"add": {"rule": {"family": "inet", "table": "vesk", "chain": "output", "handle": 2, )"
        R"("expr": [{"match": {"op": "==", "left": {"meta": {"key": "oifname"}}, "right": "lo"}}, )"
        R"({"accept": null}]}}}, )"
        R"({"add": {"rule": {"family": "inet", "table": "vesk", "chain": "output", "handle": 3, )"
        R"("expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "ip", "field": )"
        R"("daddr"}}, "right": {"prefix": {"addr": "10.0.0.0", "len": 8}}}}, )"
        R"({"counter": {"packets": 0, "bytes": 0}}, {"accept": null}]}}}]})";
    const QByteArray listed = listedTable();
    const auto with = [&](QByteArrayView from, QByteArrayView to) {
        return QByteArray(listed).replace(from, to);
    };
    const QByteArray loRule =
        R"({"rule": {"family": "inet", "table": "vesk", "chain": "output", "handle": 2, )"
        R"("expr": [{"match": {"op": "==", "left": {"meta": {"key": "oifname"}}, "right": )"
        R"("lo"}}, {"accept": null}]}}, )";
    const struct {
        const char* what;
        QByteArray listing;
        bool same;
    } cases[] = {
        {"as listed", listed, true},
        {"numbered anew",
         with(R"("handle": 2)", R"("handle": 12)").replace(R"("handle": 5})", R"("handle": 9})"),
         true},
        {"having counted", with(R"("packets": 0, "bytes": 0)", R"("packets": 17, "bytes": 1432)"),
         true},
        {"its policy accept", with(R"("policy": "drop")", R"("policy": "accept")"), false},
        {"a rule replaced by one as long", with(R"("right": "lo")", R"("right": "xx")"), false},
        {"an accept made a drop", with(R"({"accept": null}]}}]})", R"({"drop": null}]}}]})"),
         false},
        {"a counter taken away", with(R"({"counter": {"packets": 0, "bytes": 0}}, )", ""), false},
        {"a rule added", with(loRule, loRule + loRule), false},
        {"a rule taken away", with(loRule, ""), false},
        {"another priority", with(R"("prio": 0)", R"("prio": 10)"), false},
        {"a chain added",
         with(R"(]}}]})", R"(]}}, {"chain": {"family": "inet", "table": "vesk", "name": )"
                          R"("other", "handle": 7}}]})"),
         false},
    };
    const std::optional<QByteArray> written = LockTable::standing(echo);
    ASSERT_TRUE(written);
    for (const auto& c : cases) {
        const std::optional<QByteArray> found = LockTable::standing(c.listing);
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(*found == *written, c.same) << c.what;
    }
    // A write into the table that stood: nft's echo tells nothing of the
    // table, and of the chain as it stands before it is filled.
    const qsizetype firstChain = echo.indexOf(R"({"add": {"chain")");
    const qsizetype firstRule = echo.indexOf(R"({"add": {"rule")");
    const QByteArray chain = echo.sliced(firstChain, firstRule - firstChain);
    const QByteArray inPlace = R"({"nftables": [)" + chain + chain + echo.sliced(firstRule);
    EXPECT_EQ(LockTable::standing(inPlace), written);
    // A table whose every chain sleeps is another table.
    EXPECT_NE(LockTable::standing(with(R"("name": "vesk", "handle": 5})",
                                       R"("name": "vesk", "handle": 5, "flags": ["dormant"]})")),
              written);
    // The rules in another order are another table.
    QByteArray swapped = with(loRule, "");
    swapped.insert(swapped.lastIndexOf("]}"), ", " + loRule.chopped(2));
    EXPECT_NE(LockTable::standing(swapped), written);
    // No table of the service's, or none at all: nothing stands.
    EXPECT_FALSE(
        LockTable::standing(QByteArray(listed).replace(R"("name": "vesk")", R"("name": "vesk2")")));
    EXPECT_FALSE(LockTable::standing(
        QByteArray(listed).replace(R"("family": "inet", "name")", R"("family": "ip", "name")")));
    EXPECT_FALSE(LockTable::standing(""));
    EXPECT_FALSE(LockTable::standing("Error: No such file or directory"));
}

// nft's echo of a write into the table that stood names each element of an
// anonymous set twice; the set holds each once, as the listing shows.
TEST(LockTable, ASetsElementsNamedTwiceAreTheSameSet) {
    const auto rule = [](QByteArrayView elements) {
        return R"({"rule": {"family": "inet", "table": "vesk", "chain": "output", "handle": 3, )"
               R"("expr": [{"match": {"op": "==", "left": {"meta": {"key": "l4proto"}}, "right": )"
               R"({"set": [)" +
               elements.toByteArray() + R"(]}}}, {"drop": null}]}})";
    };
    const QByteArray chain =
        R"({"chain": {"family": "inet", "table": "vesk", "name": "output", "handle": 1, )"
        R"("type": "filter", "hook": "output", "prio": 0, "policy": "drop"}})";
    const QByteArray listed =
        R"({"nftables": [{"table": {"family": "inet", "name": "vesk", "handle": 5}}, )" + chain +
        ", " + rule(R"("tcp", "udp")") + "]}";
    const auto echo = [&](QByteArrayView elements) {
        return R"({"nftables": [{"add": )" + chain + R"(}, {"add": )" + chain + R"(}, {"add": )" +
               rule(elements) + "}]}";
    };
    EXPECT_EQ(LockTable::standing(echo(R"("tcp", "udp", "tcp", "udp")")),
              LockTable::standing(listed));
    EXPECT_NE(LockTable::standing(echo(R"("tcp", "udp", "sctp")")), LockTable::standing(listed));
    EXPECT_NE(LockTable::standing(echo(R"("tcp")")), LockTable::standing(listed));
}

// What a write in place would keep, only a whole one takes away: anything
// beside the chain it fills.
TEST(LockTable, OnlyWhatAWriteInPlaceWouldKeepAsksForAWholeOne) {
    const QByteArray listed = listedTable();
    const struct {
        const char* what;
        QByteArray listing;
        bool more;
    } cases[] = {
        {"as written", listed, false},
        {"a rule of its chain changed",
         QByteArray(listed).replace(R"("right": "lo"}}, {"accept": null})",
                                    R"("right": "lan0"}}, {"accept": null})"),
         false},
        {"its chain's policy accept",
         QByteArray(listed).replace(R"("policy": "drop")", R"("policy": "accept")"), false},
        {"a chain added",
         QByteArray(listed).replace(R"(]}}]})", R"(]}}, {"chain": {"family": "inet", "table": )"
                                                R"("vesk", "name": "other", "handle": 7}}]})"),
         true},
        {"a set added",
         QByteArray(listed).replace(R"(]}}]})", R"(]}}, {"set": {"family": "inet", "table": )"
                                                R"("vesk", "name": "s", "handle": 8, "type": )"
                                                R"("ipv4_addr"}}]})"),
         true},
        {"every chain put to sleep",
         QByteArray(listed).replace(R"("name": "vesk", "handle": 5})",
                                    R"("name": "vesk", "handle": 5, "flags": ["dormant"]})"),
         true},
        {"no table", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LockTable::holdsMoreThanItsChain(c.listing), c.more) << c.what;
}

TEST(LockTable, TheKernelsNewsOfTheTableAreToldFromOthers) {
    constexpr quint8 inet = 1;
    constexpr quint8 ip = 2;
    const QByteArray deleted = news(NFT_MSG_DELTABLE, inet, "vesk");
    const struct {
        const char* what;
        QByteArray messages;
        bool touches;
    } cases[] = {
        {"the table deleted", deleted, true},
        {"a rule of it added", news(NFT_MSG_NEWRULE, inet, "vesk"), true},
        {"a chain of it deleted", news(NFT_MSG_DELCHAIN, inet, "vesk"), true},
        {"a set added to it", news(NFT_MSG_NEWSET, inet, "vesk"), true},
        {"among others", news(NFT_MSG_NEWRULE, ip, "filter") + deleted, true},
        {"another table", news(NFT_MSG_DELTABLE, inet, "filter"), false},
        {"a longer name", news(NFT_MSG_DELTABLE, inet, "vesk2"), false},
        {"the name in another family", news(NFT_MSG_DELTABLE, ip, "vesk"), false},
        {"a transaction's end", news(NFT_MSG_NEWGEN, 0, {}), false},
        {"another subsystem", news(NFT_MSG_DELTABLE, inet, "vesk", NFNL_SUBSYS_CTNETLINK), false},
        {"nothing", {}, false},
        // What cannot be read through may have been about it.
        {"cut short", deleted.first(deleted.size() - 2), true},
        {"a header alone", deleted.first(8), true},
    };
    for (const auto& c : cases) EXPECT_EQ(LockTable::touchesTable(c.messages), c.touches) << c.what;
}

}  // namespace
}  // namespace vesk::tunnel
