// Where the firewall cannot be written, a kept-on tunnel is held closed by
// its routing rules alone. They hold every send that names no device, to a
// private range too (a lease's classless route, a hostile on-link route),
// and another account's send that asks not to be routed; a socket bound to
// a device goes by that device whatever the rules say, and the status says
// so.
#include "NamespacedService.h"

#include <tuple>

namespace vesk::tunnel::namespaced {
namespace {

const QString router = u"192.168.77.1"_s;
// Hosts beyond the router: one the lease's classless route 10.77.0.0/16
// leads to, one on a hostile on-link route 10.0.0.0/16, one public.
const QString classless = u"10.77.1.1"_s;
const QString hostileOnLink = u"10.0.5.5"_s;
const QString beyondRouter = u"198.51.100.77"_s;

class LockWithoutNft : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString skip = net_.setUp(); !skip.isEmpty()) GTEST_SKIP() << skip.toStdString();
        ASSERT_TRUE(net_.addLink());
        ASSERT_TRUE(net_.lan({u"addr"_s, u"add"_s, router + u"/24"_s, u"dev"_s, u"lan0peer"_s}));
        // The router answers for the hosts beyond it, on-link ones too.
        for (const QString& host : {classless, hostileOnLink, beyondRouter})
            ASSERT_TRUE(net_.lan({u"addr"_s, u"add"_s, host + u"/32"_s, u"dev"_s, u"lo"_s}));
        ASSERT_TRUE(net_.answerOnTheLan(
            {router, u"53"_s, classless, u"80"_s, hostileOnLink, u"80"_s, beyondRouter, u"80"_s}));
        ASSERT_TRUE(net_.inside({u"addr"_s, u"add"_s, u"192.168.77.5/24"_s, u"dev"_s, u"lan0"_s}));
        ASSERT_TRUE(net_.inside({u"route"_s, u"add"_s, u"default"_s, u"via"_s, router}));
        ASSERT_TRUE(net_.inside({u"route"_s, u"add"_s, u"10.77.0.0/16"_s, u"via"_s, router}));
        ASSERT_TRUE(net_.inside(
            {u"route"_s, u"add"_s, u"10.0.0.0/16"_s, u"dev"_s, u"lan0"_s, u"scope"_s, u"link"_s}));
        ASSERT_NO_FATAL_FAILURE(net_.startService());
    }

    QStringList unboundReaching() {
        return net_.reaching({{otherUser, u"-"_s, u"tcp"_s, classless, 80},
                              {otherUser, u"-"_s, u"tcp"_s, hostileOnLink, 80},
                              {otherUser, u"-"_s, u"tcp"_s, beyondRouter, 80},
                              {otherUser, u"-"_s, u"udp"_s, router, 53}});
    }
    QStringList boundReaching() {
        return net_.reaching({{otherUser, u"lan0"_s, u"tcp"_s, beyondRouter, 80},
                              {otherUser, u"lan0"_s, u"udp"_s, router, 53},
                              {otherUser, u"dontroute"_s, u"tcp"_s, hostileOnLink, 80},
                              {otherUser, u"dontroute"_s, u"udp"_s, router, 53}});
    }
    // Whether the status tells that sockets bound to a device are not held,
    // and claims nothing of sends that bypass routing, which the rules hold.
    static bool tellsBoundSocketsGo(const QJsonObject& status) {
        const QString reason = status.value(u"reason").toString();
        return reason.startsWith(u"Подключение закрыто"_s) && reason.contains(u"nftables"_s) &&
               reason.contains(u"привязанные к сетевому устройству"_s) &&
               reason.contains(u"не удерживаются"_s) && !reason.contains(u"в обход"_s);
    }
    // Counts, in the LAN's namespace, what arrives for the hosts beyond
    // the router and on the hostile on-link route.
    bool farCounter() {
        const QStringList nft{u"netns"_s, u"exec"_s, net_.lanNs_, net_.nft_};
        return net_.run(nft + u"add table ip far"_s.split(u' ')) &&
               net_.run(
                   nft +
                   u"add chain ip far in { type filter hook prerouting priority -300 ; }"_s.split(
                       u' ')) &&
               net_.run(nft + (u"add rule ip far in ip daddr { "_s + beyondRouter + u", "_s +
                               hostileOnLink + u" } counter"_s)
                                  .split(u' '));
    }
    qint64 farPackets() {
        QByteArray listed;
        if (!net_.run({u"netns"_s, u"exec"_s, net_.lanNs_, net_.nft_, u"list"_s, u"chain"_s,
                       u"ip"_s, u"far"_s, u"in"_s},
                      &listed))
            return -1;
        const qsizetype at = listed.indexOf("packets ");
        return at < 0 ? -1 : listed.mid(at + 8).split(' ').value(0).toLongLong();
    }
    // A kept-on tunnel up, then nft failing and the core killed: its
    // restart meets a table that cannot be written.
    void keptOnCoreRestartsWithoutNft(ServiceClient& control, ServiceClient& watcher) {
        ASSERT_NO_FATAL_FAILURE(net_.connectKeptOn(control, watcher));
        ASSERT_TRUE(net_.nftInServiceWorks(false));
        const pid_t core = net_.corePid();
        ASSERT_NE(core, 0);
        ::kill(core, SIGKILL);
    }

    NamespacedService net_;
};

// The private destinations the network routes are the tunnel's like any
// other: not sent to the LAN, not dropped there by the firewall.
TEST_F(LockWithoutNft, PrivateRoutesOfTheNetworkGoIntoTheTunnel) {
    // Before the tunnel, every host is reached.
    ASSERT_EQ(unboundReaching().size(), 4);
    ServiceClient control;
    ServiceClient watcher;
    ASSERT_NO_FATAL_FAILURE(net_.connectKeptOn(control, watcher));
    for (const QString& host : {classless, hostileOnLink, beyondRouter})
        EXPECT_EQ(net_.wayTo(host), net_.plan.tunName) << host.toStdString();
    EXPECT_EQ(net_.wayTo(u"192.168.77.20"_s), u"lan0"_s);
    EXPECT_EQ(unboundReaching(), QStringList{});
    EXPECT_EQ(boundReaching(), QStringList{});
}

// A kept-on tunnel whose core restarts while nft fails.
TEST_F(LockWithoutNft, AKeptOnTunnelHeldByItsRulesSaysWhatTheyDoNotHold) {
    ServiceClient control;
    ServiceClient watcher;
    ASSERT_NO_FATAL_FAILURE(keptOnCoreRestartsWithoutNft(control, watcher));
    // The core's restart says why first; the table that cannot be written
    // holds it closed then.
    ASSERT_TRUE(quelt::test::waitFor([&] { return tellsBoundSocketsGo(net_.status()); }, 15000));
    const QJsonObject held = net_.status();
    EXPECT_EQ(held.value(u"status"), 2);
    EXPECT_TRUE(tellsBoundSocketsGo(held)) << QJsonDocument(held).toJson().toStdString();
    for (const QString& host : {classless, hostileOnLink, beyondRouter})
        EXPECT_EQ(net_.wayTo(host), u"unreachable"_s) << host.toStdString();
    EXPECT_EQ(unboundReaching(), QStringList{});

    ASSERT_TRUE(net_.nftInServiceWorks(true));
    ASSERT_NO_FATAL_FAILURE(net_.expectConnected());
    EXPECT_FALSE(net_.status().contains(u"reason"_s));
    EXPECT_EQ(boundReaching(), QStringList{});
}

// A send that asks not to be routed is a lookup of the link's scope, as
// the kernel's check of a new gateway is; the gateways' rule takes root's
// alone, so another account's finds the unreachable end, whatever the
// network declares on its link: here the whole internet, as a DHCP
// server's classless routes 0.0.0.0/1 and 128.0.0.0/1 with the router
// 0.0.0.0 declare it. Nothing of it reaches the far wire.
TEST_F(LockWithoutNft, AnotherAccountsSendsThatBypassRoutingReachNothing) {
    ServiceClient control;
    ServiceClient watcher;
    ASSERT_NO_FATAL_FAILURE(keptOnCoreRestartsWithoutNft(control, watcher));
    ASSERT_TRUE(quelt::test::waitFor([&] { return net_.status().contains(u"reason"_s); }, 15000));
    // The table written before nft failed goes as a flush takes it, and the
    // service cannot write it again: the rules alone hold.
    ASSERT_TRUE(net_.nft({u"flush"_s, u"ruleset"_s}));
    ASSERT_FALSE(net_.tableStands());
    for (const QString& half : {u"0.0.0.0/1"_s, u"128.0.0.0/1"_s})
        ASSERT_TRUE(
            net_.inside({u"route"_s, u"add"_s, half, u"dev"_s, u"lan0"_s, u"scope"_s, u"link"_s}));
    // Packets to the public host counted where they would arrive.
    ASSERT_TRUE(farCounter());
    EXPECT_EQ(net_.reaching({{otherUser, u"dontroute"_s, u"tcp"_s, beyondRouter, 80},
                             {otherUser, u"dontroute"_s, u"udp"_s, beyondRouter, 80},
                             {otherUser, u"dontroute"_s, u"tcp"_s, hostileOnLink, 80}}),
              QStringList{});
    EXPECT_EQ(farPackets(), 0);
    // The kernel's check of a gateway is root's: a public one and one of a
    // private network wider than a LAN are still taken.
    for (const auto& [address, gateway, metric] :
         {std::tuple{u"203.0.113.2/24"_s, u"203.0.113.1"_s, u"50"_s},
          std::tuple{u"10.40.0.2/12"_s, u"10.40.0.1"_s, u"51"_s}}) {
        ASSERT_TRUE(net_.inside({u"addr"_s, u"add"_s, address, u"dev"_s, u"lan0"_s}));
        EXPECT_TRUE(net_.inside({u"route"_s, u"add"_s, u"default"_s, u"via"_s, gateway, u"dev"_s,
                                 u"lan0"_s, u"metric"_s, metric}))
            << gateway.toStdString();
    }
}

// At boot without a working nft: the boot step's rules alone, then the
// service's, which says what they do not hold.
TEST_F(LockWithoutNft, AtBootTheRulesHoldEverySendThatNamesNoDevice) {
    {
        ServiceClient control;
        ServiceClient watcher;
        ASSERT_NO_FATAL_FAILURE(net_.connectKeptOn(control, watcher));
    }
    ASSERT_NO_FATAL_FAILURE(net_.stopServiceInOrder());
    ASSERT_TRUE(net_.nft({u"flush"_s, u"ruleset"_s}));
    PolicyRoutes::remove(net_.plan,
                         [this](const QStringList& arguments) { return net_.inside(arguments); });
    ASSERT_TRUE(net_.inside({u"link"_s, u"del"_s, u"dev"_s, net_.plan.tunName}));
    ASSERT_EQ(unboundReaching().size(), 4);

    QProcessEnvironment broken = QProcessEnvironment::systemEnvironment();
    broken.insert(u"VESK_FAKE_NFT_FAILS"_s, u"1"_s);
    QProcess step;
    step.setProcessChannelMode(QProcess::ForwardedChannels);
    step.setProcessEnvironment(broken);
    step.start(net_.ip_, {u"netns"_s, u"exec"_s, net_.ns_, QStringLiteral(VESK_FAKE_CORE),
                          u"--open-tun-device"_s, QStringLiteral(VESK_TUNNELD), u"--close-kept"_s,
                          u"--state"_s, net_.state_});
    ASSERT_TRUE(step.waitForFinished(30000));
    ASSERT_EQ(step.exitCode(), 0);
    ASSERT_FALSE(net_.tableStands());
    EXPECT_EQ(unboundReaching(), QStringList{});

    ASSERT_NO_FATAL_FAILURE(net_.startService(broken));
    ASSERT_TRUE(quelt::test::waitFor([&] { return net_.status().contains(u"reason"_s); }, 15000));
    EXPECT_TRUE(tellsBoundSocketsGo(net_.status()));
    EXPECT_EQ(unboundReaching(), QStringList{});
}

}  // namespace
}  // namespace vesk::tunnel::namespaced
