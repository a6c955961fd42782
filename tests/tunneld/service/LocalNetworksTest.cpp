// The local networks outside the tunnel, followed as networks are joined and
// left, and a new network's route taken while the tunnel holds.
#include "TunnelServiceFixture.h"

namespace vesk::tunnel::servicetest {
namespace {

TEST_F(TunnelServiceTest, OnlyLocalRangesOfTheLinksStayOutsideTheTunnel) {
    // A network that hands out, besides a LAN's own prefixes, public ones and
    // local ones wider than any LAN.
    ASSERT_TRUE(inside({u"link"_s, u"add"_s, u"lan0"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s,
                        u"lan0peer"_s}));
    ASSERT_TRUE(inside({u"link"_s, u"set"_s, u"lan0peer"_s, u"up"_s}));
    ASSERT_TRUE(inside({u"link"_s, u"set"_s, u"lan0"_s, u"up"_s}));
    const struct {
        QString onLink;
        QString probe;
        bool outside;
    } cases[] = {
        {u"192.168.1.5/24"_s, u"192.168.1.20"_s, true},
        {u"104.16.1.2/8"_s, u"104.16.1.3"_s, false},
        {u"10.1.2.3/8"_s, u"10.200.0.1"_s, false},
        {u"10.7.0.5/16"_s, u"10.7.9.9"_s, true},
        {u"172.20.0.5/12"_s, u"172.21.0.1"_s, false},
        {u"100.64.7.1/29"_s, u"100.64.7.2"_s, true},
        {u"100.72.4.9/10"_s, u"100.80.0.1"_s, false},
        {u"fd00::5/64"_s, u"fd00::20"_s, true},
        {u"2606:4700:4700::5/64"_s, u"2606:4700:4700::1234"_s, false},
        {u"2001:db8:77::5/64"_s, u"2001:db8:77::20"_s, false},
    };
    for (const auto& c : cases) {
        QStringList add{u"addr"_s, u"add"_s, c.onLink, u"dev"_s, u"lan0"_s};
        if (c.onLink.contains(u':')) add += {u"nodad"_s};
        ASSERT_TRUE(inside(add)) << c.onLink.toStdString();
    }
    for (const auto& c : cases) ASSERT_EQ(wayTo(c.probe), u"lan0"_s) << c.probe.toStdString();

    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    for (const auto& c : cases)
        EXPECT_EQ(wayTo(c.probe), c.outside ? u"lan0"_s : plan.tunName)
            << c.onLink.toStdString() << " " << c.probe.toStdString();
}

TEST_F(TunnelServiceTest, ANewLocalNetworkJoinsTheExceptionsWhileConnected) {
    addLan();
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    EXPECT_EQ(wayTo(u"10.20.30.40"_s), plan.tunName);

    // Another network joins: its prefix becomes local, its resolver does not.
    ASSERT_TRUE(inside({u"addr"_s, u"add"_s, u"10.20.30.5/24"_s, u"dev"_s, u"lan0"_s}));
    EXPECT_TRUE(waitFor([this] { return wayTo(u"10.20.30.40"_s) == u"lan0"; }));
    EXPECT_EQ(nameWayTo(u"10.20.30.1"_s), plan.tunName);
    EXPECT_EQ(wayTo(publicAddress), plan.tunName);
    // And leaves again.
    ASSERT_TRUE(inside({u"addr"_s, u"del"_s, u"10.20.30.5/24"_s, u"dev"_s, u"lan0"_s}));
    EXPECT_TRUE(waitFor([this] { return wayTo(u"10.20.30.40"_s) == plan.tunName; }));
}

// A new network's default route (a DHCP client's, the moment it has its
// address) is taken while the tunnel is up, IPv4 and IPv6: the core reaches
// its server over it, no other account reaches anything meanwhile, and the
// route outlives the tunnel. The same where a kept-on tunnel came back with
// the service before the network had its lease.
TEST_F(TunnelServiceTest, ANewNetworksDefaultRouteIsTakenAtOnceWhileTheTunnelHolds) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    // The LAN's router on the new network, beside the old one.
    ASSERT_TRUE(lan({u"addr"_s, u"add"_s, u"10.33.0.1/24"_s, u"dev"_s, u"lan0peer"_s}));
    ASSERT_TRUE(lan({u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:33::1/64"_s, u"dev"_s, u"lan0peer"_s,
                     u"nodad"_s}));
    const auto newNetwork = [this] {
        // The old network is gone, its routes with it.
        ASSERT_TRUE(inside({u"addr"_s, u"flush"_s, u"dev"_s, u"lan0"_s, u"scope"_s, u"global"_s}));
        ASSERT_TRUE(shown({u"route"_s, u"show"_s, u"default"_s}).trimmed().isEmpty());
        // The new address, and its default route right after, as a DHCP
        // client gives them.
        ASSERT_TRUE(inside({u"addr"_s, u"add"_s, u"10.33.0.5/24"_s, u"dev"_s, u"lan0"_s}));
        EXPECT_TRUE(inside({u"route"_s, u"replace"_s, u"default"_s, u"via"_s, u"10.33.0.1"_s,
                            u"dev"_s, u"lan0"_s}));
        ASSERT_TRUE(inside({u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:33::5/64"_s, u"dev"_s,
                            u"lan0"_s, u"nodad"_s}));
        EXPECT_TRUE(inside({u"-6"_s, u"route"_s, u"replace"_s, u"default"_s, u"via"_s,
                            u"2001:db8:33::1"_s, u"dev"_s, u"lan0"_s}));
        EXPECT_TRUE(shown({u"route"_s, u"show"_s, u"default"_s}).contains("via 10.33.0.1"));
    };
    const auto heldButTheCore = [this] {
        const QList<bool> core = reachEach(
            {{coreUid_, u"-"_s, u"tcp"_s, beyond, 80}, {coreUid_, u"-"_s, u"tcp"_s, beyond6, 80}});
        EXPECT_EQ(core, (QList<bool>{true, true}));
        EXPECT_EQ(othersReaching(true), QStringList{});
        EXPECT_EQ(wayTo(publicAddress), plan.tunName);
    };

    {
        SCOPED_TRACE("while the tunnel is up");
        Client control;
        Client watcher;
        ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));
        ASSERT_NO_FATAL_FAILURE(newNetwork());
        heldButTheCore();
    }

    {
        SCOPED_TRACE("a kept-on tunnel resumed before the lease");
        ASSERT_NO_FATAL_FAILURE(stopServiceInOrder());
        ASSERT_TRUE(inside({u"addr"_s, u"flush"_s, u"dev"_s, u"lan0"_s, u"scope"_s, u"global"_s}));
        startService();
        ASSERT_NO_FATAL_FAILURE(expectConnected());
        // The old network again, so that the new one replaces it.
        ASSERT_TRUE(inside({u"addr"_s, u"add"_s, u"192.168.77.5/24"_s, u"dev"_s, u"lan0"_s}));
        ASSERT_TRUE(inside(
            {u"route"_s, u"replace"_s, u"default"_s, u"via"_s, lanResolver, u"dev"_s, u"lan0"_s}));
        ASSERT_NO_FATAL_FAILURE(newNetwork());
        heldButTheCore();
    }

    // The user's stop leaves the network's routes as they are.
    Client control;
    ASSERT_TRUE(control.open(socket_));
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    EXPECT_TRUE(waitFor([this] { return !interfaceUp(); }));
    EXPECT_TRUE(shown({u"route"_s, u"show"_s, u"default"_s}).contains("via 10.33.0.1"));
    EXPECT_TRUE(shown({u"-6"_s, u"route"_s, u"show"_s, u"default"_s}).contains("2001:db8:33::1"));
    EXPECT_EQ(wayTo(publicAddress), u"lan0"_s);
    EXPECT_TRUE(reaches(otherAccount, u"-"_s, u"tcp"_s, beyond, 80));
}

// A real DHCP client: systemd-networkd, asking systemd-networkd's own DHCP
// server on the LAN, while the tunnel is up and again for a kept-on tunnel
// resumed before the lease. Its default route is taken, the core reaches
// its server over the new network, no other account reaches anything, and
// the route outlives the tunnel.
TEST_F(TunnelServiceTest, ALeaseOfSystemdNetworkdIsTakenWhileTheTunnelHolds) {
    if (networkdProgram().isEmpty()) GTEST_SKIP() << "no systemd-networkd (systemd)";
    const QString router = u"10.44.0.1"_s;

    ASSERT_TRUE(addLink());
    ASSERT_TRUE(lan({u"addr"_s, u"add"_s, beyond + u"/32"_s, u"dev"_s, u"lo"_s}));
    ASSERT_TRUE(
        startNetworkd(false,
                      "[Match]\nName=lan0peer\n[Network]\nAddress=10.44.0.1/24\nDHCPServer=yes\n"
                      "[DHCPServer]\nPoolOffset=10\nPoolSize=20\n"));
    ASSERT_TRUE(waitFor([&] { return lanShown({u"addr"_s}).contains("10.44.0.1/24"); }, 15000));
    ASSERT_TRUE(answerOnTheLan({router, u"53"_s, beyond, u"80"_s}));

    const auto lease = [&] {
        ASSERT_TRUE(startNetworkd(true, "[Match]\nName=lan0\n[Network]\nDHCP=ipv4\n"));
        EXPECT_TRUE(waitFor(
            [&] {
                return shown({u"route"_s, u"show"_s, u"default"_s}).contains("via 10.44.0.1");
            },
            20000))
            << shown({u"addr"_s}).toStdString();
        EXPECT_TRUE(reaches(coreUid_, u"-"_s, u"tcp"_s, beyond, 80));
        const QList<bool> others = reachEach({{otherAccount, u"-"_s, u"udp"_s, router, 53},
                                              {otherAccount, u"-"_s, u"tcp"_s, beyond, 80},
                                              {otherAccount, u"lan0"_s, u"udp"_s, router, 53},
                                              {otherAccount, u"lan0"_s, u"tcp"_s, beyond, 80}});
        EXPECT_EQ(others, (QList<bool>{false, false, false, false}));
        EXPECT_EQ(wayTo(publicAddress), plan.tunName);
        EXPECT_TRUE(ourRulesLeft());
        EXPECT_TRUE(tableLeft());
    };
    {
        SCOPED_TRACE("while the tunnel is up");
        Client control;
        Client watcher;
        ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));
        ASSERT_NO_FATAL_FAILURE(lease());
    }
    {
        SCOPED_TRACE("a kept-on tunnel resumed before the lease");
        stopNetworkdClient();
        ASSERT_TRUE(inside({u"addr"_s, u"flush"_s, u"dev"_s, u"lan0"_s, u"scope"_s, u"global"_s}));
        ASSERT_NO_FATAL_FAILURE(stopServiceInOrder());
        startService();
        ASSERT_NO_FATAL_FAILURE(expectConnected());
        ASSERT_NO_FATAL_FAILURE(lease());
    }

    Client control;
    ASSERT_TRUE(control.open(socket_));
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    EXPECT_TRUE(waitFor([this] { return !interfaceUp(); }));
    EXPECT_TRUE(shown({u"route"_s, u"show"_s, u"default"_s}).contains("via 10.44.0.1"));
    EXPECT_TRUE(reaches(otherAccount, u"-"_s, u"tcp"_s, beyond, 80));
}

// Addresses that come and go faster than the service's pause for a burst
// never put a new network off: the churn goes on until each new prefix is
// in the rules, so a service that waited for the addresses to settle would
// never follow them. How soon a change is followed is the keeper's pace
// (at most a quarter of a second after its first news), not timed here.
TEST_F(TunnelServiceTest, ANewPrefixIsFollowedWhileAddressesKeepChanging) {
    addLan();
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));

    QElapsedTimer clock;
    clock.start();
    QStringList added;
    QStringList seen;
    // Networks that join and stay, at these moments of the churn.
    QList<qint64> joins{1000, 2500, 4000};
    for (int tick = 0; !joins.isEmpty() || seen.size() < added.size(); ++tick) {
        if (clock.elapsed() > 60000) break;
        // One address flaps every 200 ms, for as long as the test runs.
        ASSERT_TRUE(inside(
            {u"addr"_s, tick % 2 ? u"del"_s : u"add"_s, u"10.41.0.5/24"_s, u"dev"_s, u"lan0"_s}));
        if (!joins.isEmpty() && clock.elapsed() >= joins.first()) {
            joins.removeFirst();
            const QString prefix = u"10.40.%1.0/24"_s.arg(tick);
            ASSERT_TRUE(
                inside({u"addr"_s, u"add"_s, u"10.40.%1.5/24"_s.arg(tick), u"dev"_s, u"lan0"_s}));
            added.append(prefix);
        }
        const qint64 next = (tick + 1) * 200;
        do {
            const QByteArray rules = shown({u"-4"_s, u"rule"_s, u"show"_s});
            for (const QString& prefix : added)
                if (!seen.contains(prefix) && rules.contains("to " + prefix.toLatin1()))
                    seen.append(prefix);
            QThread::msleep(10);
        } while (clock.elapsed() < next);
    }
    ASSERT_EQ(added.size(), 3);
    for (const QString& prefix : added) {
        EXPECT_TRUE(seen.contains(prefix)) << prefix.toStdString();
        EXPECT_TRUE(table().contains("ip daddr " + prefix.toLatin1() + " accept"))
            << prefix.toStdString();
    }
}

}  // namespace
}  // namespace vesk::tunnel::servicetest
