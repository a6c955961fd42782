// The firewall's table, as the service writes it for nft.
#include "TestSupport.h"

#include "KillSwitch.h"

#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netlink.h>

#include <cstring>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

// Of these values only the interface name turns up in the rules expected below; none of the three
// numbers does.
const RoutePlan routesPlan{u"xray0"_s, 500, 400, 1400};

// Trims each line and drops blank ones, so the tests do not hang on tabs or spacing. Order and
// repeats are kept, since the tests compare both.
QStringList lines(const QByteArray& ruleset) {
    QStringList out;
    for (const QString& line : QString::fromLatin1(ruleset).split(u'\n'))
        if (!line.trimmed().isEmpty()) out.append(line.trimmed());
    return out;
}

TEST(KillSwitch, NothingLeavesButByTheTunnelSaveTheNamedExceptions) {
    // 990 comes back as the skuid rule, and each prefix as one accept rule of its own family.
    const Exceptions exceptions{990, {u"192.168.1.0/24"_s}, {u"fd00:1::/64"_s}, {}};
    // Declaring the table before deleting it lets the first run pass as well: nft refuses to
    // delete a table that is not there, and one refused command undoes the whole transaction.
    const QStringList rules = lines(KillSwitch::ruleset(routesPlan, exceptions));
    // The table of an earlier run goes in the same transaction.
    EXPECT_EQ(rules.mid(0, 3), (QStringList{u"table inet vesk"_s, u"delete table inet vesk"_s,
                                            u"table inet vesk {"_s}));
    EXPECT_EQ(rules.mid(3),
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
    // Removal uses the same pair, so it also succeeds where no table stands.
    EXPECT_EQ(lines(KillSwitch::removal()),
              (QStringList{u"table inet vesk"_s, u"delete table inet vesk"_s}));
}

TEST(KillSwitch, OnlyPrefixesReadBackAsSuchReachTheRuleset) {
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
    // The rules written with no prefixes at all, taken off each case's ruleset to leave just what
    // its prefixes added.
    const QStringList fixed = lines(KillSwitch::ruleset(routesPlan, {990, {}, {}, {}}));
    for (const auto& c : cases) {
        QStringList added = lines(KillSwitch::ruleset(routesPlan, {990, c.four, c.six, {}}));
        for (const QString& line : fixed) added.removeOne(line);
        EXPECT_EQ(added, c.expected) << c.four.join(u' ').toStdString();
    }
}

// The answer to an unusable name is an empty ruleset, not one with the rule left out.
// "sixteen-letters0" is 16 characters long, and Linux allows an interface name 15 besides its
// ending zero.
TEST(KillSwitch, AnInterfaceNameThatCannotStandInARulesetGivesNone) {
    for (const QString& name :
         {u""_s, u"xray0\" accept"_s, u"x y"_s, u"a\nb"_s, u"sixteen-letters0"_s, u".."_s})
        EXPECT_TRUE(KillSwitch::ruleset({name, 500, 400, 1400}, {990, {}, {}, {}}).isEmpty())
            << name.toStdString();
    // Underscore, hyphen, dot and digits are accepted, and default exceptions are enough to get a
    // ruleset.
    EXPECT_FALSE(KillSwitch::ruleset({u"vesk_tun-1.a"_s, 500, 400, 1400}, {}).isEmpty());
}

// One message of the kernel's nftables news: its kind, family and the
// table it names (none for an empty name).
QByteArray news(int kind, quint8 family, const QByteArray& table,
                int subsystem = NFNL_SUBSYS_NFTABLES) {
    QByteArray attributes;
    if (!table.isEmpty()) {
        // The attribute's length counts its header, the name and the ending zero, but not the
        // padding: 4 + 4 + 1 = 9 for "vesk".
        nlattr name{quint16(NLA_HDRLEN + table.size() + 1), NFTA_TABLE_NAME};
        attributes.append(reinterpret_cast<const char*>(&name), sizeof name);
        attributes.append(table);
        attributes.append('\0');
        // Netlink aligns attributes to 4 bytes, so the 9 bytes of "vesk" get three zeros and
        // become 12.
        attributes.append(QByteArray(NLA_ALIGN(attributes.size()) - attributes.size(), '\0'));
    }
    nlmsghdr header{};
    // 16 bytes of netlink header, 4 of nfgenmsg and the padded attributes: 32 for "vesk", 20 with
    // no table. The total stays a multiple of 4, so messages can be joined end to end and read by
    // stepping this length.
    header.nlmsg_len = quint32(NLMSG_LENGTH(sizeof(nfgenmsg)) + attributes.size());
    // The high byte holds the subsystem and the low byte the kind, so the same kind under another
    // subsystem is a different message.
    header.nlmsg_type = quint16((subsystem << 8) | kind);
    const nfgenmsg general{family, NFNETLINK_V0, 0};
    QByteArray out(reinterpret_cast<const char*>(&header), sizeof header);
    out.append(reinterpret_cast<const char*>(&general), sizeof general);
    return out + attributes;
}

// The table's lines, written or as nft 1.0 lists it, tell the keeper's own
// from one someone added to.
TEST(KillSwitch, TheTablesLinesAreCountedAlikeWrittenAndListed) {
    const Exceptions exceptions{990, {u"192.168.1.0/24"_s}, {}, {}};
    const QByteArray written = KillSwitch::ruleset(routesPlan, exceptions);
    // nft's listing of that ruleset, tabs and all.
    const QByteArray listed =
        "table inet vesk {\n\tchain output {\n"
        "\t\ttype filter hook output priority filter; policy drop;\n"
        "\t\toifname \"lo\" accept\n\t\toifname \"xray0\" accept\n"
        "\t\tmeta skuid 990 accept\n\t\texthdr rt exists drop\n"
        "\t\tip option lsrr exists drop\n\t\tip option ssrr exists drop\n"
        "\t\tmeta l4proto { tcp, udp } th dport 53 drop\n"
        "\t\tip daddr 169.254.0.0/16 accept\n\t\tip daddr 224.0.0.0/4 accept\n"
        "\t\tip daddr 255.255.255.255 accept\n\t\tip daddr 192.168.1.0/24 accept\n"
        "\t\tip6 daddr fe80::/10 accept\n\t\tip6 daddr ff00::/8 accept\n"
        "\t\ticmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } "
        "ip6 hoplimit 255 accept\n\t}\n}\n";
    // Adds a blank line, a chain's opening line and its closing brace. The blank one does not
    // count, so 19 becomes 21.
    const QByteArray added =
        QByteArray(listed).replace("\t}\n}\n", "\t}\n\n\tchain other {\n\t}\n}\n");
    const struct {
        const char* what;
        QByteArray text;
        qsizetype lines;
    } cases[] = {
        {"written", written, 19},
        {"listed", listed, 19},
        {"a chain added", added, 21},
        {"no table", {}, 0},
        {"another table", "table inet other {\n}\n", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(KillSwitch::tableLines(c.text), c.lines) << c.what;
}

TEST(KillSwitch, TheKernelsNewsOfTheTableAreToldFromOthers) {
    constexpr quint8 inet = 1;
    constexpr quint8 ip = 2;
    const QByteArray deleted = news(NFT_MSG_DELTABLE, inet, "vesk");
    // A message touches the table only if subsystem, family and whole name agree; the "among
    // others" case has the match second, so reading must go on past the first message. "Cut short"
    // keeps 30 bytes of a message whose header claims 32, and "a header alone" has 8 of the
    // header's 16.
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
    for (const auto& c : cases)
        EXPECT_EQ(KillSwitch::touchesTable(c.messages), c.touches) << c.what;
}

}  // namespace
}  // namespace vesk::tunnel
