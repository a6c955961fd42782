// A lease on a public network is renewed as its client renews it, by
// unicast to its server, while the tunnel holds: a real DHCP client
// (systemd-networkd, under its own account where the machine has it) and
// systemd-networkd's own DHCP server, with a lease of a minute, watched
// for three lease times. What reaches the server is counted on the
// server's side, by the kernel, before the server reads it. The way out it
// takes is the DHCP clients' alone: another account that may bind port 68
// reaches no host of the network with it.
#include "NamespacedService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <sched.h>

#include <thread>

namespace vesk::tunnel::namespaced {
namespace {

const QString server = u"192.0.2.1"_s;
const QString leased = u"192.0.2.2"_s;
constexpr int leaseSeconds = 60;

// A host of the network beside its server.
const QString neighbour = u"192.0.2.9"_s;

// Requests to the server as they arrive in its namespace, unicast to its
// address and broadcast, each by its counter; and the probes' datagrams
// ("vesk") to port 67 of any host of the network.
const QByteArray requestCounters =
    "table ip dhcpseen {\n"
    "\tchain input {\n"
    "\t\ttype filter hook input priority filter; policy accept;\n"
    "\t\tip daddr 192.0.2.0/24 udp dport 67 @th,64,32 0x7665736b counter comment \"probe\"\n"
    "\t\tip daddr 192.0.2.1 udp dport 67 counter comment \"unicast\"\n"
    "\t\tip daddr 255.255.255.255 udp dport 67 counter comment \"broadcast\"\n"
    "\t}\n"
    "}\n";

// The packets each counter of the server's table counted, by its comment.
QMap<QString, int> counted(NamespacedService& net) {
    QByteArray out;
    net.run({u"netns"_s, u"exec"_s, net.lanNs_, net.nft_, u"-j"_s, u"list"_s, u"table"_s, u"ip"_s,
             u"dhcpseen"_s},
            &out);
    QMap<QString, int> counts;
    for (const QJsonValue& item :
         QJsonDocument::fromJson(out).object().value(u"nftables"_s).toArray()) {
        const QJsonObject rule = item.toObject().value(u"rule"_s).toObject();
        for (const QJsonValue& statement : rule.value(u"expr"_s).toArray())
            if (statement.toObject().contains(u"counter"_s))
                counts.insert(rule.value(u"comment"_s).toString(), statement.toObject()
                                                                       .value(u"counter"_s)
                                                                       .toObject()
                                                                       .value(u"packets"_s)
                                                                       .toInt());
    }
    return counts;
}

// Lets every account of the test's namespace bind ports below 1024, as an
// administrator may (the setting is the namespace's own).
bool unprivilegedPortsFromZero(NamespacedService& net) {
    bool written = false;
    const quelt::Descriptor space = net.namespaceFile();
    std::thread([&] {
        if (!space.valid() || ::setns(space.get(), CLONE_NEWNET) != 0) return;
        QFile setting(u"/proc/sys/net/ipv4/ip_unprivileged_port_start"_s);
        written = setting.open(QIODevice::WriteOnly) && setting.write("0\n") == 2;
    }).join();
    return written;
}

TEST(LeaseRenewal, OnAPublicNetworkIsByUnicastToItsServerWhileTheTunnelHolds) {
    NamespacedService net;
    if (const QString skip = net.setUp(); !skip.isEmpty()) GTEST_SKIP() << skip.toStdString();
    if (NamespacedService::networkdProgram().isEmpty())
        GTEST_SKIP() << "no systemd-networkd (systemd)";
    ASSERT_NO_FATAL_FAILURE(net.startService());
    ServiceClient control;
    ServiceClient watcher;
    ASSERT_NO_FATAL_FAILURE(net.connectKeptOn(control, watcher));
    ASSERT_TRUE(net.addLink());

    // The server's side: its address, its DHCP server with a lease of a
    // minute, what it is sent counted, and answers on other ports.
    ASSERT_TRUE(net.startNetworkd(
        false, "[Match]\nName=lan0peer\n[Network]\nAddress=" + server.toLatin1() +
                   "/24\nDHCPServer=yes\n[DHCPServer]\nPoolOffset=2\n"
                   "PoolSize=1\nDefaultLeaseTimeSec=" +
                   QByteArray::number(leaseSeconds) +
                   "\nMaxLeaseTimeSec=" + QByteArray::number(leaseSeconds) + "\n"));
    ASSERT_TRUE(quelt::test::waitFor(
        [&] {
            QByteArray addresses;
            net.run({u"-n"_s, net.lanNs_, u"addr"_s}, &addresses);
            return addresses.contains(server.toLatin1() + "/");
        },
        15000));
    QProcess counters;
    counters.start(net.ip_, {u"netns"_s, u"exec"_s, net.lanNs_, net.nft_, u"-f"_s, u"-"_s});
    counters.write(requestCounters);
    counters.closeWriteChannel();
    ASSERT_TRUE(counters.waitForFinished(30000) && counters.exitCode() == 0)
        << counters.readAllStandardError().constData();
    ASSERT_TRUE(net.answerOnTheLan({server, u"53"_s, server, u"80"_s, server, u"5353"_s}));

    ASSERT_TRUE(net.startNetworkd(true, "[Match]\nName=lan0\n[Network]\nDHCP=ipv4\n"));
    ASSERT_TRUE(quelt::test::waitFor([&] { return net.clientLinkState() == "configured"; }, 30000))
        << "networkd: " << net.clientLinkState().constData();
    ASSERT_TRUE(quelt::test::waitFor(
        [&] {
            return net.shown({u"addr"_s, u"show"_s, u"dev"_s, u"lan0"_s})
                .contains(leased.toLatin1() + "/24");
        },
        30000));
    const QMap<QString, int> before = counted(net);
    ASSERT_TRUE(before.contains(u"unicast"_s) && before.contains(u"broadcast"_s));

    // Three lease times with the tunnel up: the link stays configured and
    // keeps its address all along.
    QStringList lapses;
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 3 * leaseSeconds * 1000) {
        const QByteArray state = net.clientLinkState();
        const bool addressed = net.shown({u"addr"_s, u"show"_s, u"dev"_s, u"lan0"_s})
                                   .contains(leased.toLatin1() + "/24");
        if (state != "configured" || !addressed)
            lapses.append(
                u"%1 s: %2%3"_s.arg(watched.elapsed() / 1000)
                    .arg(QString::fromLatin1(state), addressed ? u""_s : u", no address"_s));
        QThread::msleep(500);
    }
    EXPECT_TRUE(lapses.isEmpty()) << lapses.join(u"; "_s).toStdString();
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);

    // Renewed by unicast each half lease time, never by the broadcast of a
    // client whose renewals went unanswered.
    const QMap<QString, int> after = counted(net);
    const int unicast = after.value(u"unicast"_s) - before.value(u"unicast"_s);
    const int broadcast = after.value(u"broadcast"_s) - before.value(u"broadcast"_s);
    qInfo("requests at the server in three lease times: %d unicast, %d broadcast", unicast,
          broadcast);
    EXPECT_GE(unicast, 5);
    EXPECT_EQ(broadcast, 0);

    // Nothing else of another account's reaches the server's address, by
    // any road; the core's own does.
    EXPECT_EQ(net.reaching({{otherUser, u"-"_s, u"udp"_s, server, 53},
                            {otherUser, u"-"_s, u"tcp"_s, server, 80},
                            {otherUser, u"lan0"_s, u"udp"_s, server, 5353},
                            {otherUser, u"lan0"_s, u"tcp"_s, server, 80},
                            {otherUser, u"dontroute"_s, u"udp"_s, server, 5353},
                            {otherUser, u"dontroute"_s, u"tcp"_s, server, 80}}),
              QStringList{});
    EXPECT_TRUE(net.coreReaches(server, 80));
    EXPECT_EQ(net.wayTo(u"1.1.1.1"_s), net.plan.tunName);
    EXPECT_TRUE(net.tableStands());

    // Port 68 is any account's once unprivileged ports start at 0: another
    // account's datagram from it to port 67 of a host of the network, its
    // socket bound to the link or not, reaches none.
    ASSERT_TRUE(net.lan({u"addr"_s, u"add"_s, neighbour + u"/32"_s, u"dev"_s, u"lo"_s}));
    ASSERT_TRUE(unprivilegedPortsFromZero(net));
    const auto probesArrived = [&] { return counted(net).value(u"probe"_s); };
    ASSERT_EQ(probesArrived(), 0);
    net.reachEach({{otherUser, u"lan0:68"_s, u"udp"_s, server, 67},
                   {otherUser, u"lan0:68"_s, u"udp"_s, neighbour, 67},
                   {otherUser, u"-:68"_s, u"udp"_s, neighbour, 67},
                   {otherUser, u"dontroute:68"_s, u"udp"_s, neighbour, 67}});
    EXPECT_EQ(probesArrived(), 0);
    // The same datagram of a DHCP client's account (root's, as dhclient's)
    // is let out, so the probe would have told.
    net.reachEach({{0, u"lan0:68"_s, u"udp"_s, neighbour, 67}});
    EXPECT_EQ(probesArrived(), 1);
    // And the client's own renewal goes on, by unicast.
    const int renewals = counted(net).value(u"unicast"_s);
    EXPECT_TRUE(quelt::test::waitFor([&] { return counted(net).value(u"unicast"_s) > renewals; },
                                     leaseSeconds * 1000));
    EXPECT_EQ(net.clientLinkState(), "configured");
}

}  // namespace
}  // namespace vesk::tunnel::namespaced
