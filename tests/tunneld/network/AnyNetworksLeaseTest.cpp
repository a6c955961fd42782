// Whatever network the user joins, its lease is taken while the tunnel
// holds: a real DHCP client (systemd-networkd) asks systemd-networkd's own
// DHCP server on the LAN for a public address, a private one wider than any
// LAN's, and an ordinary LAN's.
#include "NamespacedService.h"

namespace vesk::tunnel::namespaced {
namespace {

struct Lease {
    const char* what;
    QString router;  // the server's own address, and the network's gateway
    int length;
    // The leased address's place in its network (networkd's PoolOffset).
    int offset;
    QString address;
};

void PrintTo(const Lease& lease, std::ostream* out) {
    *out << lease.what;
}

class AnyNetworksLease : public ::testing::TestWithParam<Lease> {
protected:
    void SetUp() override {
        if (const QString skip = net_.setUp(); !skip.isEmpty()) GTEST_SKIP() << skip.toStdString();
        if (NamespacedService::networkdProgram().isEmpty())
            GTEST_SKIP() << "no systemd-networkd (systemd)";
        ASSERT_NO_FATAL_FAILURE(net_.startService());
    }

    // The LAN's side: its router and DHCP server, and a host beyond it.
    void serveTheLan() {
        const Lease& lease = GetParam();
        ASSERT_TRUE(net_.lan({u"addr"_s, u"add"_s, beyond + u"/32"_s, u"dev"_s, u"lo"_s}));
        ASSERT_TRUE(net_.startNetworkd(
            false, "[Match]\nName=lan0peer\n[Network]\nAddress=" + lease.router.toLatin1() + "/" +
                       QByteArray::number(lease.length) +
                       "\nDHCPServer=yes\n[DHCPServer]\nPoolOffset=" +
                       QByteArray::number(lease.offset) + "\nPoolSize=1\n"));
        ASSERT_TRUE(quelt::test::waitFor(
            [&] {
                QByteArray addresses;
                net_.run({u"-n"_s, net_.lanNs_, u"addr"_s}, &addresses);
                return addresses.contains(lease.router.toLatin1() + "/");
            },
            15000));
        ASSERT_TRUE(net_.answerOnTheLan({lease.router, u"53"_s, beyond, u"80"_s}));
    }

    // The lease taken, with nothing but the core outside the tunnel.
    void takeTheLease() {
        const Lease& lease = GetParam();
        ASSERT_TRUE(net_.startNetworkd(true, "[Match]\nName=lan0\n[Network]\nDHCP=ipv4\n"));
        const QByteArray gateway = "via " + lease.router.toLatin1() + " dev lan0";
        EXPECT_TRUE(
            quelt::test::waitFor([&] { return net_.clientLinkState() == "configured"; }, 30000))
            << "networkd: " << net_.clientLinkState().constData() << "\n"
            << net_.shown({u"addr"_s}).constData();
        EXPECT_TRUE(
            net_.shown({u"addr"_s, u"show"_s, u"dev"_s, u"lan0"_s})
                .contains(lease.address.toLatin1() + "/" + QByteArray::number(lease.length)));
        EXPECT_TRUE(net_.defaultRoutes().contains(gateway)) << net_.defaultRoutes().constData();
        EXPECT_TRUE(net_.coreReaches(beyond, 80));
        // Sends that ask not to be routed find the network's hosts as the
        // kernel's check of its gateway does: the table holds them.
        EXPECT_EQ(net_.reaching({{otherUser, u"-"_s, u"udp"_s, lease.router, 53},
                                 {otherUser, u"-"_s, u"tcp"_s, beyond, 80},
                                 {otherUser, u"lan0"_s, u"udp"_s, lease.router, 53},
                                 {otherUser, u"lan0"_s, u"tcp"_s, lease.router, 53},
                                 {otherUser, u"lan0"_s, u"tcp"_s, beyond, 80},
                                 {otherUser, u"dontroute"_s, u"udp"_s, lease.router, 53},
                                 {otherUser, u"dontroute"_s, u"tcp"_s, lease.router, 53}}),
                  QStringList{});
        EXPECT_EQ(net_.wayTo(u"1.1.1.1"_s), net_.plan.tunName);
        EXPECT_EQ(net_.wayTo(beyond), net_.plan.tunName);
        EXPECT_TRUE(net_.tableStands());
    }

    const QString beyond = u"198.51.100.77"_s;
    NamespacedService net_;
};

// While the tunnel is up, on a link that appears after it came up; and for
// a kept-on tunnel the service brought back before the network had its
// lease. The user's stop leaves the network's route standing.
TEST_P(AnyNetworksLease, IsTakenWhileTheTunnelHoldsAndOutlivesIt) {
    ServiceClient control;
    ServiceClient watcher;
    ASSERT_NO_FATAL_FAILURE(net_.connectKeptOn(control, watcher));
    ASSERT_TRUE(net_.addLink());
    ASSERT_NO_FATAL_FAILURE(serveTheLan());
    {
        SCOPED_TRACE("a link that appears while the tunnel is up");
        ASSERT_NO_FATAL_FAILURE(takeTheLease());
    }
    {
        SCOPED_TRACE("a kept-on tunnel resumed before the lease");
        net_.stopNetworkdClient();
        ASSERT_TRUE(
            net_.inside({u"addr"_s, u"flush"_s, u"dev"_s, u"lan0"_s, u"scope"_s, u"global"_s}));
        ASSERT_NO_FATAL_FAILURE(net_.stopServiceInOrder());
        ASSERT_NO_FATAL_FAILURE(net_.startService());
        ASSERT_NO_FATAL_FAILURE(net_.expectConnected());
        ASSERT_TRUE(net_.defaultRoutes().trimmed().isEmpty());
        ASSERT_NO_FATAL_FAILURE(takeTheLease());
    }

    ASSERT_NO_FATAL_FAILURE(net_.stopTunnel());
    EXPECT_TRUE(net_.defaultRoutes().contains("via " + GetParam().router.toLatin1()))
        << net_.defaultRoutes().constData();
    EXPECT_EQ(net_.clientLinkState(), "configured");
    EXPECT_FALSE(net_.tableStands());
    EXPECT_EQ(net_.reaching({{otherUser, u"-"_s, u"tcp"_s, beyond, 80}}),
              QStringList{u"- tcp "_s + beyond + u":80"_s});
}

INSTANTIATE_TEST_SUITE_P(
    Leases, AnyNetworksLease,
    ::testing::Values(Lease{"a public address", u"192.0.2.1"_s, 24, 2, u"192.0.2.2"_s},
                      // 10.20.0.2 within 10.16.0.0/12.
                      Lease{"a private address wider than a LAN", u"10.20.0.1"_s, 12, (4 << 16) + 2,
                            u"10.20.0.2"_s},
                      Lease{"an ordinary LAN", u"10.20.0.1"_s, 24, 2, u"10.20.0.2"_s}),
    [](const ::testing::TestParamInfo<Lease>& info) {
        return "Slash" + std::to_string(info.param.length) + "_" +
               (info.param.address.startsWith(u"192"_s) ? std::string("Public")
                                                        : std::string("Private"));
    });

// A link that joins while the tunnel is up has its gateway taken the moment
// it has its address, whatever the network: no rule of the service's names
// a link, so none has to follow it first. What the gateways' rule lets
// through is only what the tunnel's table passes over.
TEST(AnyNetworksLinks, ALinkThatJoinsHasItsGatewayAtOnce) {
    NamespacedService net;
    if (const QString skip = net.setUp(); !skip.isEmpty()) GTEST_SKIP() << skip.toStdString();
    ASSERT_NO_FATAL_FAILURE(net.startService());
    ASSERT_TRUE(net.addLink());
    ServiceClient control;
    ServiceClient watcher;
    ASSERT_NO_FATAL_FAILURE(net.connectKeptOn(control, watcher));
    const QByteArray gateways = "from all uidrange 0-0 lookup main suppress_prefixlength 0";
    EXPECT_EQ(net.shown({u"-4"_s, u"rule"_s, u"show"_s}).count(gateways), 1);
    EXPECT_EQ(net.shown({u"-6"_s, u"rule"_s, u"show"_s}).count(gateways), 0);
    for (const QString& family : {u"-4"_s, u"-6"_s})
        EXPECT_FALSE(net.shown({family, u"rule"_s, u"show"_s}).contains(" oif "));
    struct Network {
        const char* what;
        QString link;
        QString address;
        QString gateway;
    };
    const QList<Network> networks{{"public", u"usb7"_s, u"203.0.113.2/24"_s, u"203.0.113.1"_s},
                                  {"private, wide", u"usb8"_s, u"10.40.0.2/12"_s, u"10.40.0.1"_s}};
    for (const Network& n : networks) {
        SCOPED_TRACE(n.what);
        // Made, given its address and its gateway in one breath, as a
        // quick DHCP client would: nothing waits for the service.
        ASSERT_TRUE(net.inside({u"link"_s, u"add"_s, n.link, u"type"_s, u"veth"_s, u"peer"_s,
                                u"name"_s, n.link + u"p"_s}));
        ASSERT_TRUE(net.inside({u"link"_s, u"set"_s, n.link, u"up"_s}));
        ASSERT_TRUE(net.inside({u"addr"_s, u"add"_s, n.address, u"dev"_s, n.link}));
        EXPECT_TRUE(net.inside({u"route"_s, u"add"_s, u"default"_s, u"via"_s, n.gateway, u"dev"_s,
                                n.link, u"metric"_s, u"50"_s}));
        EXPECT_TRUE(net.defaultRoutes().contains("via " + n.gateway.toLatin1()))
            << net.defaultRoutes().constData();
        // Ordinary sends go into the tunnel, to the network's own hosts too.
        EXPECT_EQ(net.wayTo(n.gateway), net.plan.tunName);
        EXPECT_EQ(net.wayTo(u"1.1.1.1"_s), net.plan.tunName);
        ASSERT_TRUE(net.inside({u"link"_s, u"del"_s, n.link}));
    }
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);
    ASSERT_NO_FATAL_FAILURE(net.stopTunnel());
    EXPECT_EQ(net.shown({u"-4"_s, u"rule"_s, u"show"_s}).count(gateways), 0);
}

}  // namespace
}  // namespace vesk::tunnel::namespaced
