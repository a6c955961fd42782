// The firewall's table, as the service writes it for nft.
#include "TestSupport.h"

#include "KillSwitch.h"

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

TEST(KillSwitch, NothingLeavesButByTheTunnelSaveTheNamedExceptions) {
    const Exceptions exceptions{990, {u"192.168.1.0/24"_s}, {u"fd00:1::/64"_s}};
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
    const QStringList fixed = lines(KillSwitch::ruleset(routesPlan, {990, {}, {}}));
    for (const auto& c : cases) {
        QStringList added = lines(KillSwitch::ruleset(routesPlan, {990, c.four, c.six}));
        for (const QString& line : fixed) added.removeOne(line);
        EXPECT_EQ(added, c.expected) << c.four.join(u' ').toStdString();
    }
}

TEST(KillSwitch, AnInterfaceNameThatCannotStandInARulesetGivesNone) {
    for (const QString& name :
         {u""_s, u"xray0\" accept"_s, u"x y"_s, u"a\nb"_s, u"sixteen-letters0"_s, u".."_s})
        EXPECT_TRUE(KillSwitch::ruleset({name, 500, 400, 1400}, {990, {}, {}}).isEmpty())
            << name.toStdString();
    EXPECT_FALSE(KillSwitch::ruleset({u"vesk_tun-1.a"_s, 500, 400, 1400}, {}).isEmpty());
}

}  // namespace
}  // namespace vesk::tunnel
