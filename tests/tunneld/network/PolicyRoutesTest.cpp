#include "TestSupport.h"

#include "network/PolicyRoutes.h"

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

const RoutePlan routesPlan{u"xray0"_s, 500, 400, 1400};
const Exceptions exceptions{990, {u"192.168.1.0/24"_s}, {u"2001:db8:1::/64"_s}};

// Records the calls; fails the ones listed.
struct FakeIp {
    QList<QStringList> calls;
    std::function<bool(const QStringList&)> fails = [](const QStringList&) { return false; };
    PolicyRoutes::Runner runner() {
        return [this](const QStringList& arguments) {
            calls.append(arguments);
            return !fails(arguments);
        };
    }
};

bool has(const QList<PolicyRoutes::Command>& commands, const QStringList& arguments,
         bool required = true) {
    return std::ranges::any_of(commands, [&](const auto& c) {
        return c.arguments == arguments && c.required == required;
    });
}

TEST(PolicyRoutes, TheTunnelWinsOverTheMainTableButForNamedExceptions) {
    const QList<PolicyRoutes::Command> commands =
        PolicyRoutes::commands(PolicyRoutes::lock(routesPlan, exceptions, true));
    for (const QString& family : {u"-4"_s, u"-6"_s}) {
        SCOPED_TRACE(family.toStdString());
        EXPECT_TRUE(has(commands, {family, u"route"_s, u"replace"_s, u"unreachable"_s, u"default"_s,
                                   u"metric"_s, u"4294967295"_s, u"table"_s, u"500"_s}));
        EXPECT_TRUE(has(commands, {family, u"rule"_s, u"add"_s, u"priority"_s, u"401"_s,
                                   u"uidrange"_s, u"990-990"_s, u"table"_s, u"main"_s}));
        for (const QString& protocol : {u"udp"_s, u"tcp"_s})
            EXPECT_TRUE(
                has(commands, {family, u"rule"_s, u"add"_s, u"priority"_s, u"402"_s, u"ipproto"_s,
                               protocol, u"dport"_s, u"53"_s, u"table"_s, u"500"_s}));
        EXPECT_TRUE(has(commands, {family, u"rule"_s, u"add"_s, u"priority"_s, u"404"_s, u"table"_s,
                                   u"500"_s}));
        EXPECT_TRUE(has(commands,
                        {family, u"rule"_s, u"add"_s, u"priority"_s, u"407"_s, u"unreachable"_s}));
    }
    // The main table is never consulted for everything: only for the core's
    // account and the listed local prefixes.
    QStringList toMain;
    for (const auto& c : commands)
        if (c.arguments.endsWith(u"main"_s) && c.arguments.contains(u"to"_s))
            toMain.append(c.arguments.value(c.arguments.indexOf(u"to"_s) + 1));
    EXPECT_EQ(toMain, (QStringList{u"169.254.0.0/16"_s, u"224.0.0.0/4"_s, u"255.255.255.255/32"_s,
                                   u"192.168.1.0/24"_s, u"fe80::/10"_s, u"ff00::/8"_s,
                                   u"2001:db8:1::/64"_s}));
    // And, for IPv4 alone, what the tunnel's table passes over (a lookup of
    // the link's scope: the kernel's check of a new gateway, whatever the
    // network's address and width) takes the main table's routes but a
    // default, after the tunnel's lookup and before the unreachable end.
    // A stop table's unreachable default before it answers what a lookup
    // of the universe's scope finds nowhere else, should the tunnel's table
    // be emptied. The kernel's check is root's, and only root's lookups are
    // taken there: another account's send that asks not to be routed is one
    // too.
    QList<QStringList> gateways;
    for (const auto& c : commands)
        if (c.arguments.contains(u"suppress_prefixlength"_s)) gateways.append(c.arguments);
    EXPECT_EQ(gateways, (QList<QStringList>{{u"-4"_s, u"rule"_s, u"add"_s, u"priority"_s, u"406"_s,
                                             u"uidrange"_s, u"0-0"_s, u"table"_s, u"main"_s,
                                             u"suppress_prefixlength"_s, u"0"_s}}));
    EXPECT_TRUE(has(commands, gateways.value(0)));
    EXPECT_TRUE(has(commands,
                    {u"-4"_s, u"rule"_s, u"add"_s, u"priority"_s, u"405"_s, u"table"_s, u"501"_s}));
    EXPECT_TRUE(has(commands, {u"-4"_s, u"route"_s, u"replace"_s, u"unreachable"_s, u"default"_s,
                               u"metric"_s, u"4294967295"_s, u"table"_s, u"501"_s}));
    for (const auto& c : commands)
        EXPECT_FALSE(c.arguments.value(0) == u"-6" && c.arguments.contains(u"501"_s));
}

// Each slot's priority is named once; the keeper's watch and the tear-down
// read them from the same table, so a slot cannot escape either.
TEST(PolicyRoutes, TheRulesSlotsAreFoundByTheirPriorities) {
    QList<int> priorities;
    for (const RuleSlotRow& row : ruleSlots) {
        const int at = PolicyRoutes::priority(routesPlan, row.slot);
        EXPECT_FALSE(priorities.contains(at));
        priorities.append(at);
        const std::optional<RuleSlotRow> found = PolicyRoutes::slotAt(routesPlan, at);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->slot, row.slot);
        for (const QString& family : {u"-4"_s, u"-6"_s})
            EXPECT_TRUE(
                PolicyRoutes::tearDown(routesPlan)
                    .contains({{family, u"rule"_s, u"del"_s, u"priority"_s, QString::number(at)},
                               false}));
    }
    EXPECT_EQ(PolicyRoutes::priority(routesPlan, RuleSlot::barrier), routesPlan.priority);
    EXPECT_FALSE(PolicyRoutes::slotAt(routesPlan, routesPlan.priority - 1));
    EXPECT_FALSE(PolicyRoutes::slotAt(routesPlan, *std::ranges::max_element(priorities) + 1));
    // Every rule the lock writes stands in a slot that stands.
    for (const auto& c : PolicyRoutes::commands(PolicyRoutes::lock(routesPlan, exceptions, true))) {
        if (c.arguments.value(1) != u"rule") continue;
        const std::optional<RuleSlotRow> row =
            PolicyRoutes::slotAt(routesPlan, c.arguments.value(4).toLongLong());
        ASSERT_TRUE(row.has_value()) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(row->stands);
        EXPECT_TRUE(c.arguments.value(0) == u"-4" || row->ipv6);
    }
}

// The lock stands when every rule it writes stands, each family
// with its own slots (the gateways' rule is IPv4's alone), and not when
// one of them, or the tables' unreachable ends, is gone.
TEST(PolicyRoutes, TheLockStandsWhenEveryRuleOfItsFamilyStands) {
    const auto shownAfterBlock = [](const QString& missing) {
        return [missing](const QStringList& a) -> std::optional<QByteArray> {
            QByteArray out;
            if (a.value(1) == u"route")
                return missing == u"end" ? out
                                         : QByteArray("unreachable default metric 4294967295\n");
            for (const auto& c :
                 PolicyRoutes::commands(PolicyRoutes::lock(routesPlan, exceptions, true)))
                if (c.arguments.value(0) == a.value(0) && c.arguments.value(1) == u"rule" &&
                    c.arguments.value(4) != missing)
                    out += c.arguments.value(4).toLatin1() + ":\tfrom all\n";
            return out;
        };
    };
    EXPECT_TRUE(PolicyRoutes::stands(routesPlan, true, shownAfterBlock({})));
    for (const QString& missing : {u"404"_s, u"405"_s, u"406"_s, u"407"_s, u"end"_s})
        EXPECT_FALSE(PolicyRoutes::stands(routesPlan, true, shownAfterBlock(missing)))
            << missing.toStdString();
}

// No rule names a link: one that joins while the rules stand has its
// gateway checked by the rule that stands already, and networks joined or
// left never move it.
TEST(PolicyRoutes, ALinkJoinedOrLeftMovesNoRule) {
    const Exceptions before{990, {u"192.168.1.0/24"_s}, {}};
    const Exceptions after{990, {u"10.7.0.0/16"_s}, {}};
    for (const Exceptions& e : {before, after})
        for (const auto& c : PolicyRoutes::commands(PolicyRoutes::lock(routesPlan, e, true)))
            EXPECT_FALSE(c.arguments.contains(u"oif"_s) || c.arguments.contains(u"iif"_s))
                << c.arguments.join(u' ').toStdString();
    FakeIp ip;
    ASSERT_TRUE(PolicyRoutes::applyExceptions(routesPlan, before, after, true, ip.runner()));
    ASSERT_FALSE(ip.calls.isEmpty());
    for (const QStringList& call : ip.calls)
        EXPECT_EQ(call.value(4), u"403"_s) << call.join(u' ').toStdString();
}

// A network joined or left moves only its own prefix's rule: the rules that
// stay are never away, not for a moment.
TEST(PolicyRoutes, TheLocalNetworksMoveOnlyTheRulesOfWhatMoved) {
    const Exceptions before{990, {u"192.168.1.0/24"_s, u"10.7.0.0/16"_s}, {u"fd00:1::/64"_s}};
    const Exceptions after{990, {u"10.7.0.0/16"_s, u"172.20.3.0/24"_s}, {u"fd00:1::/64"_s}};
    FakeIp ip;
    ASSERT_TRUE(PolicyRoutes::applyExceptions(routesPlan, before, after, true, ip.runner()));
    EXPECT_EQ(ip.calls, (QList<QStringList>{
                            {u"-4"_s, u"rule"_s, u"del"_s, u"priority"_s, u"403"_s, u"to"_s,
                             u"192.168.1.0/24"_s, u"table"_s, u"main"_s},
                            {u"-4"_s, u"rule"_s, u"add"_s, u"priority"_s, u"403"_s, u"to"_s,
                             u"172.20.3.0/24"_s, u"table"_s, u"main"_s},
                        }));
    // A prefix that is also a fixed local range keeps its rule.
    FakeIp fixed;
    ASSERT_TRUE(PolicyRoutes::applyExceptions(routesPlan,
                                              Exceptions{990, {u"169.254.0.0/16"_s}, {}},
                                              Exceptions{990, {}, {}}, true, fixed.runner()));
    EXPECT_TRUE(fixed.calls.isEmpty());
    // A failed addition is told; a failed deletion (the rule gone already)
    // is not.
    FakeIp failing;
    failing.fails = [](const QStringList& a) { return a.contains(u"add"_s); };
    EXPECT_FALSE(PolicyRoutes::applyExceptions(routesPlan, before, after, true, failing.runner()));
    failing.fails = [](const QStringList& a) { return a.contains(u"del"_s); };
    EXPECT_TRUE(PolicyRoutes::applyExceptions(routesPlan, before, after, true, failing.runner()));
}

TEST(PolicyRoutes, IPv6IsRequiredWhereTheSystemHasIt) {
    for (const bool ipv6 : {true, false}) {
        for (const auto& c :
             PolicyRoutes::commands(PolicyRoutes::lock(routesPlan, exceptions, ipv6))) {
            if (c.arguments.value(0) == u"-6") {
                EXPECT_EQ(c.required, ipv6);
            }
        }
        for (const auto& c : PolicyRoutes::commands(PolicyRoutes::open(routesPlan, ipv6)))
            EXPECT_EQ(c.required, c.arguments.value(0) == u"-4" || ipv6);
    }
    FakeIp ip;
    ip.fails = [](const QStringList& a) { return a.value(0) == u"-6" && a.contains(u"add"_s); };
    EXPECT_FALSE(PolicyRoutes::applyLock(routesPlan, exceptions, true, ip.runner()));
    EXPECT_TRUE(PolicyRoutes::applyLock(routesPlan, exceptions, false, ip.runner()));
}

TEST(PolicyRoutes, TheInterfaceIsRootsAlone) {
    const QList<PolicyRoutes::Command> commands = PolicyRoutes::makeInterface(routesPlan);
    ASSERT_FALSE(commands.isEmpty());
    EXPECT_EQ(commands.first().arguments, (QStringList{u"tuntap"_s, u"add"_s, u"dev"_s, u"xray0"_s,
                                                       u"mode"_s, u"tun"_s, u"user"_s, u"0"_s}));
    EXPECT_TRUE(has(commands, {u"link"_s, u"set"_s, u"dev"_s, u"xray0"_s, u"up"_s}));
    EXPECT_TRUE(has(commands, {u"link"_s, u"set"_s, u"dev"_s, u"xray0"_s, u"mtu"_s, u"1400"_s}));
}

TEST(PolicyRoutes, TheRoutesThroughTheInterfaceGoWithItsHolder) {
    // By next hops of their own, which the kernel drops, routes and all, once
    // no program holds the interface: no setting of the system's is needed.
    const QList<PolicyRoutes::Command> opened =
        PolicyRoutes::commands(PolicyRoutes::open(routesPlan, true));
    EXPECT_EQ(
        opened,
        (QList<PolicyRoutes::Command>{
            {{u"-4"_s, u"nexthop"_s, u"replace"_s, u"id"_s, u"500"_s, u"dev"_s, u"xray0"_s}, true},
            {{u"-4"_s, u"route"_s, u"replace"_s, u"default"_s, u"nhid"_s, u"500"_s, u"table"_s,
              u"500"_s},
             true},
            {{u"-6"_s, u"nexthop"_s, u"replace"_s, u"id"_s, u"501"_s, u"dev"_s, u"xray0"_s}, true},
            {{u"-6"_s, u"route"_s, u"replace"_s, u"default"_s, u"nhid"_s, u"501"_s, u"table"_s,
              u"500"_s},
             true}}));
    for (const QString& id : {u"500"_s, u"501"_s}) {
        const PolicyRoutes::Command gone{{u"nexthop"_s, u"del"_s, u"id"_s, id}, false};
        EXPECT_TRUE(PolicyRoutes::shut(routesPlan).contains(gone));
        EXPECT_TRUE(PolicyRoutes::tearDown(routesPlan).contains(gone));
    }
}

// While the rules are replaced, the barrier keeps everything unreachable.
TEST(PolicyRoutes, ReplacingTheRulesRaisesTheBarrierMeanwhile) {
    FakeIp ip;
    ip.fails = [](const QStringList& a) { return a.contains(u"del"_s) && a.contains(u"rule"_s); };
    ASSERT_TRUE(PolicyRoutes::applyLock(routesPlan, exceptions, true, ip.runner()));
    const QStringList barrier{u"-4"_s,       u"rule"_s, u"add"_s,
                              u"priority"_s, u"400"_s,  u"unreachable"_s};
    const QStringList flush{u"-4"_s, u"route"_s, u"flush"_s, u"table"_s, u"500"_s};
    const QStringList lastRule{u"-6"_s,       u"rule"_s, u"add"_s,
                               u"priority"_s, u"407"_s,  u"unreachable"_s};
    const QStringList barrierGone{u"-4"_s, u"rule"_s, u"del"_s, u"priority"_s, u"400"_s};
    ASSERT_TRUE(ip.calls.contains(barrier) && ip.calls.contains(flush) &&
                ip.calls.contains(lastRule) && ip.calls.contains(barrierGone));
    EXPECT_LT(ip.calls.indexOf(barrier), ip.calls.indexOf(flush));
    EXPECT_LT(ip.calls.indexOf(lastRule), ip.calls.indexOf(barrierGone));
}

TEST(PolicyRoutes, AFailedRequiredStepUndoesEverything) {
    FakeIp ip;
    ip.fails = [](const QStringList& a) {
        return a.contains(u"del"_s) || a.contains(u"flush"_s) ||
               (a.value(0) == u"-4" && a.contains(u"uidrange"_s));
    };
    EXPECT_FALSE(PolicyRoutes::applyLock(routesPlan, exceptions, true, ip.runner()));
    // After the failure the tear-down ran again: the last calls delete.
    ASSERT_FALSE(ip.calls.isEmpty());
    EXPECT_EQ(ip.calls.last().value(2), u"flush"_s);
}

TEST(PolicyRoutes, RemovesEveryCopyOfARuleLeftBehind) {
    FakeIp ip;
    int left = 3;  // three copies of the rule at priority 404
    ip.fails = [&left](const QStringList& a) {
        if (a.value(0) == u"-4" && a.contains(u"del"_s) && a.contains(u"404"_s)) return left-- <= 0;
        return a.contains(u"del"_s);
    };
    PolicyRoutes::remove(routesPlan, ip.runner());
    EXPECT_EQ(left, -1);
    EXPECT_TRUE(
        ip.calls.contains(QStringList{u"-6"_s, u"route"_s, u"flush"_s, u"table"_s, u"500"_s}));
}

TEST(PolicyRoutes, OnLinkPrefixesOfTheMachinesOwnAddresses) {
    const QByteArray shown = R"([
      {"ifname":"lo","flags":["LOOPBACK","UP"],"addr_info":[
        {"family":"inet","local":"127.0.0.1","prefixlen":8,"scope":"host"},
        {"family":"inet6","local":"::1","prefixlen":128,"scope":"host"}]},
      {"ifname":"eth0","flags":["BROADCAST","UP"],"addr_info":[
        {"family":"inet","local":"192.168.1.23","prefixlen":24,"scope":"global"},
        {"family":"inet","local":"192.168.1.77","prefixlen":24,"scope":"global"},
        {"family":"inet","local":"not an address","prefixlen":24,"scope":"global"},
        {"family":"inet6","local":"fd00::5","prefixlen":64,"scope":"global"},
        {"family":"inet6","local":"fe80::1","prefixlen":64,"scope":"link"}]},
      {"ifname":"xray0","flags":["UP"],"addr_info":[
        {"family":"inet","local":"198.18.0.1","prefixlen":30,"scope":"global"}]},
      {"ifname":"usb0","flags":["BROADCAST"],"addr_info":[]}
    ])";
    const PolicyRoutes::OnLink onLink = PolicyRoutes::onLinkPrefixes(shown, u"xray0"_s);
    EXPECT_EQ(onLink.four, QStringList{u"192.168.1.0/24"_s});
    EXPECT_EQ(onLink.six, (QStringList{u"fd00::/64"_s, u"fe80::/64"_s}));
    EXPECT_EQ(PolicyRoutes::onLinkPrefixes("not json", u"xray0"_s).four, QStringList{});
}

TEST(PolicyRoutes, OnlyLocalRangesNoWiderThanALanLeaveTheTunnel) {
    // A network hands out the addresses, so it chooses the prefixes: a
    // hostile DHCP server or router would pull public ranges around the
    // tunnel.
    const struct {
        const char* family;
        const char* local;
        int length;
        QString taken;  // empty: stays in the tunnel
    } cases[] = {
        {"inet", "192.168.1.23", 24, u"192.168.1.0/24"_s},
        {"inet", "192.168.0.1", 16, u"192.168.0.0/16"_s},
        {"inet", "10.1.2.3", 32, u"10.1.2.3/32"_s},
        {"inet", "10.7.0.5", 16, u"10.7.0.0/16"_s},
        {"inet", "10.1.2.3", 15, {}},
        {"inet", "10.1.2.3", 8, {}},
        {"inet", "172.16.5.5", 16, u"172.16.0.0/16"_s},
        {"inet", "172.31.255.1", 24, u"172.31.255.0/24"_s},
        {"inet", "172.32.0.1", 24, {}},
        {"inet", "172.20.0.5", 12, {}},
        {"inet", "100.64.7.1", 29, u"100.64.7.0/29"_s},
        {"inet", "100.127.0.1", 16, u"100.127.0.0/16"_s},
        {"inet", "100.128.0.1", 24, {}},
        {"inet", "100.72.4.9", 10, {}},
        {"inet", "169.254.3.4", 16, u"169.254.0.0/16"_s},
        {"inet", "104.16.1.2", 8, {}},
        {"inet", "104.16.1.2", 24, {}},
        {"inet", "203.0.113.9", 1, {}},
        {"inet", "203.0.113.10", 0, {}},
        {"inet", "192.168.1.23", 33, {}},
        {"inet6", "fd00::5", 64, u"fd00::/64"_s},
        {"inet6", "fc12:3456::1", 48, u"fc12:3456::/48"_s},
        {"inet6", "fe80::1", 64, u"fe80::/64"_s},
        {"inet6", "2606:4700:4700::5", 64, {}},
        {"inet6", "2001:db8:1::dd", 64, {}},
        {"inet6", "2001:db8::1", 8, {}},
        {"inet6", "::ffff:192.168.1.5", 120, {}},
        {"inet6", "fd00::5", 129, {}},
    };
    for (const auto& c : cases) {
        const QByteArray shown = R"([{"ifname":"eth0","flags":["UP"],"addr_info":[{"family":")" +
                                 QByteArray(c.family) + R"(","local":")" + c.local +
                                 R"(","prefixlen":)" + QByteArray::number(c.length) +
                                 R"(,"scope":"global"}]}])";
        const PolicyRoutes::OnLink onLink = PolicyRoutes::onLinkPrefixes(shown, u"xray0"_s);
        const QStringList taken = onLink.four + onLink.six;
        EXPECT_EQ(taken, c.taken.isEmpty() ? QStringList{} : QStringList{c.taken})
            << c.local << "/" << c.length;
    }
}

}  // namespace
}  // namespace vesk::tunnel
