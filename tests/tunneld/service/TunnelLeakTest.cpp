// Nothing leaves around the tunnel: not by the main table, another interface,
// a socket bound to the LAN, a rule taken away, or a packet naming its way.
#include "TunnelServiceFixture.h"

#include <QTemporaryDir>

#include <functional>

namespace vesk::tunnel::servicetest {
namespace {

TEST_F(TunnelServiceTest, NeverRoutesThroughAnInterfaceItDidNotMakeForTheCore) {
    // Someone else's interface under the tunnel's name: a veth pair, a
    // tunnel device of root's, one of another account.
    const QList<QStringList> foreign{
        {u"link"_s, u"add"_s, plan.tunName, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s,
         u"vesk-peer"_s},
        {u"tuntap"_s, u"add"_s, u"dev"_s, plan.tunName, u"mode"_s, u"tun"_s},
        {u"tuntap"_s, u"add"_s, u"dev"_s, plan.tunName, u"mode"_s, u"tun"_s, u"user"_s,
         QString::number(nobody)},
    };
    for (const QStringList& make : foreign) {
        SCOPED_TRACE(make.join(u' ').toStdString());
        ASSERT_TRUE(inside(make));
        Client control;
        ASSERT_TRUE(control.open(socket_));
        const QJsonObject answer =
            control.request(startRequest(quelt::ForeignConfig::build(twoKeys())));
        EXPECT_EQ(answer.value(u"ok"), false);
        EXPECT_EQ(answer.value(u"error").toObject().value(u"code"), 6);
        EXPECT_EQ(corePid(), 0);
        EXPECT_FALSE(ourRulesLeft());
        EXPECT_FALSE(ourRoutesLeft());
        EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
        // The other interface is left as it was.
        EXPECT_TRUE(interfaceUp());
        ASSERT_TRUE(inside({u"link"_s, u"del"_s, plan.tunName}));
    }
}

TEST_F(TunnelServiceTest, NothingLeavesAroundTheTunnelWhateverTheMainTableSays) {
    addLan();
    ASSERT_EQ(wayTo(publicAddress), u"lan0"_s);  // before: the LAN's classless routes

    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));

    const QString tun = plan.tunName;
    const QString account = QString::number(coreUid_);
    struct Case {
        const char* what;
        QString way;
        QString expected;
    };
    const Case cases[] = {
        {"a public address", wayTo(publicAddress), tun},
        {"a public address over IPv6", wayTo(publicAddress6), tun},
        {"a LAN resolver", nameWayTo(lanResolver), tun},
        {"a LAN resolver over TCP",
         wayTo(lanResolver, {u"ipproto"_s, u"tcp"_s, u"dport"_s, u"53"_s}), tun},
        {"a carrier-grade NAT resolver", nameWayTo(carrierResolver), tun},
        {"carrier-grade NAT space not on a link", wayTo(carrierResolver), tun},
        {"a public resolver over IPv6", nameWayTo(publicAddress6), tun},
        {"a host of the LAN", wayTo(lanHost), u"lan0"_s},
        {"link-local", wayTo(u"169.254.3.4"_s), u"lan0"_s},
        {"the core's own traffic", wayTo(publicAddress, {u"uid"_s, account}), u"lan0"_s},
        {"the core's own traffic over IPv6", wayTo(publicAddress6, {u"uid"_s, account}), u"lan0"_s},
    };
    for (const Case& c : cases) EXPECT_EQ(c.way, c.expected) << c.what;
    EXPECT_EQ(wayTo(lanResolver, {u"ipproto"_s, u"udp"_s, u"dport"_s, u"53"_s, u"uid"_s, account}),
              u"lan0"_s);

    // The tunnel's routes gone: unreachable, never the LAN; the table gone
    // as a whole: the same. The service may write its routes again at any
    // moment (it converges on what must stand), so the way is either none
    // or the tunnel, never the LAN.
    const auto heldIn = [&](const QString& way) { return way == u"unreachable"_s || way == tun; };
    for (const QString& family : {u"-4"_s, u"-6"_s}) {
        const QString hop = QString::number(plan.table + (family == u"-6" ? 1 : 0));
        ASSERT_TRUE(inside(
            {family, u"route"_s, u"del"_s, u"default"_s, u"nhid"_s, hop, u"table"_s, tableText()}));
    }
    EXPECT_PRED1(heldIn, wayTo(publicAddress));
    EXPECT_PRED1(heldIn, wayTo(publicAddress6));
    EXPECT_PRED1(heldIn, nameWayTo(lanResolver));
    for (const QString& family : {u"-4"_s, u"-6"_s})
        inside({family, u"route"_s, u"flush"_s, u"table"_s, tableText()});
    EXPECT_PRED1(heldIn, wayTo(publicAddress));
    EXPECT_PRED1(heldIn, wayTo(publicAddress6));
    EXPECT_EQ(wayTo(lanHost), u"lan0"_s);

    // A stop leaves the system as it was.
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    EXPECT_EQ(watcher.statusesUntil(1), (QList<int>{5, 1}));
    EXPECT_EQ(wayTo(publicAddress), u"lan0"_s);
    EXPECT_EQ(wayTo(publicAddress6), u"lan0"_s);
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(ourRoutesLeft());
    EXPECT_FALSE(interfaceUp());
}

// Another account's socket bound to the LAN's interface (SO_BINDTODEVICE
// needs no privilege) picks its way by that interface, past every rule of
// the routes: the firewall holds it, with the tunnel up and while its core
// restarts, and lets it go again once the user disconnects.
TEST_F(TunnelServiceTest, ASocketBoundToTheLanNeverLeavesAroundTheTunnel) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    struct Target {
        const char* what;
        QString protocol;
        QString address;
        int port;
    };
    const Target targets[] = {
        {"the LAN resolver", u"udp"_s, lanResolver, 53},
        {"the LAN resolver over TCP", u"tcp"_s, lanResolver, 53},
        {"the LAN resolver over IPv6", u"udp"_s, lanResolver6, 53},
        {"a host beyond the gateway", u"tcp"_s, beyond, 80},
        {"a host beyond the gateway over IPv6", u"tcp"_s, beyond6, 80},
    };
    // Without a tunnel the bound socket reaches them all.
    for (const Target& t : targets)
        ASSERT_TRUE(reaches(otherAccount, u"lan0"_s, t.protocol, t.address, t.port)) << t.what;

    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));
    EXPECT_TRUE(tableLeft());

    const auto heldButTheCore = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const Target& t : targets)
            EXPECT_FALSE(reaches(otherAccount, u"lan0"_s, t.protocol, t.address, t.port)) << t.what;
        // The core's own traffic goes outside: it reaches its server.
        EXPECT_TRUE(reaches(coreUid_, u"-"_s, u"tcp"_s, beyond, 80));
        EXPECT_TRUE(reaches(coreUid_, u"-"_s, u"tcp"_s, beyond6, 80));
        EXPECT_TRUE(reaches(coreUid_, u"lan0"_s, u"udp"_s, lanResolver, 53));
        // A host of the LAN itself stays outside, bound or not; only its
        // resolver does not.
        EXPECT_TRUE(reaches(otherAccount, u"lan0"_s, u"tcp"_s, lanResolver, 80));
        EXPECT_TRUE(reaches(otherAccount, u"-"_s, u"tcp"_s, lanResolver, 80));
    };
    heldButTheCore("connected");

    // The core ends and its restarts fail for a while: the tunnel is kept
    // on, and closed meanwhile.
    ASSERT_TRUE(coreFails(true));
    const pid_t first = corePid();
    ASSERT_NE(first, 0);
    ::kill(first, SIGKILL);
    ASSERT_EQ(watcher.statusesUntil(2), QList<int>{2});
    EXPECT_TRUE(tableLeft());
    heldButTheCore("while the core restarts");
    ASSERT_TRUE(coreFails(false));
    const QList<int> back = watcher.statusesUntil(3, 90000);
    EXPECT_EQ(back.isEmpty() ? 0 : back.last(), 3);

    // The user disconnects: the firewall goes with the routes.
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    const QList<int> down = watcher.statusesUntil(1);
    EXPECT_EQ(down.isEmpty() ? 0 : down.last(), 1);
    EXPECT_FALSE(tableLeft());
    for (const Target& t : targets)
        EXPECT_TRUE(reaches(otherAccount, u"lan0"_s, t.protocol, t.address, t.port)) << t.what;
}

// Rules someone takes away (a network manager that cleans up rules it did
// not make) are put back whole as soon as the kernel tells, and the
// tunnel's routes with them; meanwhile the table holds.
TEST_F(TunnelServiceTest, RulesSomeoneTakesAwayAreBackAtOnce) {
    addLan();
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    for (const QString& family : {u"-4"_s, u"-6"_s})
        for (const RuleSlot slot : {RuleSlot::tunnel, RuleSlot::unreachable})
            ASSERT_TRUE(inside({family, u"rule"_s, u"del"_s, u"priority"_s,
                                QString::number(PolicyRoutes::priority(plan, slot))}));
    EXPECT_TRUE(waitFor(
        [this] {
            return wayTo(publicAddress) == plan.tunName && wayTo(publicAddress6) == plan.tunName;
        },
        10000));
    EXPECT_EQ(nameWayTo(lanResolver), plan.tunName);
    EXPECT_EQ(wayTo(lanHost), u"lan0"_s);
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);
}

// A segment-routing header, which any account may set, makes the packet's
// destination its first hop: an exempted address of the LAN, whose router
// carries it on to the last segment, beyond the LAN.
TEST_F(TunnelServiceTest, ASegmentRoutedPacketDoesNotLeaveByItsFirstHop) {
    const QString sysctl =
        QStandardPaths::findExecutable(u"sysctl"_s, {u"/usr/sbin"_s, u"/sbin"_s});
    if (sysctl.isEmpty()) GTEST_SKIP() << "no sysctl (procps)";
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    // A unique-local network on the LAN (exempted), whose router follows
    // segment-routing headers.
    const QString router = u"fd77::1"_s;
    ASSERT_TRUE(lan(
        {u"-6"_s, u"addr"_s, u"add"_s, router + u"/64"_s, u"dev"_s, u"lan0peer"_s, u"nodad"_s}));
    ASSERT_TRUE(
        inside({u"-6"_s, u"addr"_s, u"add"_s, u"fd77::5/64"_s, u"dev"_s, u"lan0"_s, u"nodad"_s}));
    QProcess set;
    set.start(ip_,
              {u"netns"_s, u"exec"_s, lanNs_, sysctl, u"-qw"_s,
               u"net.ipv6.conf.all.seg6_enabled=1"_s, u"net.ipv6.conf.lan0peer.seg6_enabled=1"_s});
    ASSERT_TRUE(set.waitForFinished(10000) && set.exitCode() == 0);
    // Without a tunnel it arrives, by the LAN's route or bound to it.
    for (const QString& device : {u"-"_s, u"lan0"_s})
        ASSERT_TRUE(reaches(otherAccount, device, u"udp"_s, beyond6, 80, router))
            << device.toStdString();

    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    EXPECT_EQ(wayTo(router), u"lan0"_s);
    for (const QString& device : {u"-"_s, u"lan0"_s}) {
        EXPECT_FALSE(reaches(otherAccount, device, u"udp"_s, beyond6, 80, router))
            << device.toStdString();
        EXPECT_FALSE(reaches(0, device, u"tcp"_s, beyond6, 80, router)) << device.toStdString();
    }
    // The core's own traffic goes as it is sent.
    EXPECT_TRUE(reaches(coreUid_, u"lan0"_s, u"udp"_s, beyond6, 80, router));
}

// The table is written again while the tunnel stands: at each start of its
// core, each network joined or left, each change someone makes to it. A
// socket bound to the LAN, sending all the while, finds no moment of any
// write open.
TEST_F(TunnelServiceTest, NoWriteOfTheTableLetsABoundSendThrough) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(u"table.nft"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_GT(file.write(LockTable::ruleset(plan, Exceptions{coreUid_, {}, {}})), 0);
    file.close();

    // Another account's datagrams, bound to the LAN, one after another while
    // `meanwhile` runs: how many were answered (-1 when the stream failed).
    const auto answeredWhile = [&](const std::function<void(QProcess&)>& meanwhile) -> long {
        QProcess sender;
        sender.start(ip_, {u"netns"_s, u"exec"_s, ns_, core_, u"--stream"_s,
                           QString::number(otherAccount), u"lan0"_s, beyond, u"80"_s});
        if (!sender.waitForReadyRead(30000)) return -1;
        meanwhile(sender);
        sender.terminate();
        if (!sender.waitForFinished(30000) || sender.exitCode() != 0) return -1;
        bool number = false;
        const long answered =
            sender.readAllStandardOutput().trimmed().split('\n').last().toLong(&number);
        return number ? answered : -1;
    };
    // With nothing to hold them, they are answered.
    EXPECT_GT(answeredWhile([](QProcess& sender) {
                  EXPECT_TRUE(waitFor(
                      [&] { return sender.peek(sender.bytesAvailable()).contains("answered\n"); },
                      30000));
              }),
              0);

    ASSERT_TRUE(nft({u"-f"_s, file.fileName()}));
    ASSERT_FALSE(reaches(otherAccount, u"lan0"_s, u"udp"_s, beyond, 80));
    int writes = 0;
    EXPECT_EQ(answeredWhile([&](QProcess&) {
                  for (int i = 0; i < 200; ++i) writes += nft({u"-f"_s, file.fileName()});
              }),
              0);
    EXPECT_EQ(writes, 200);
    EXPECT_TRUE(tableLeft());
}

}  // namespace
}  // namespace vesk::tunnel::servicetest
