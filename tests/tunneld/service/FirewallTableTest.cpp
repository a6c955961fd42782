// The firewall's table: written again when someone flushes or changes it, and
// what the service does where nft cannot write or remove it.
#include "TunnelServiceFixture.h"

namespace vesk::tunnel::servicetest {
namespace {

// Whether the service's status says the network is closed, and why.
bool saysClosed(Client& control) {
    return control.request({{u"op"_s, u"status"_s}})
        .value(u"reason")
        .toString()
        .startsWith(u"Подключение закрыто"_s);
}

// Where the firewall cannot be written (a kernel without nftables), the
// tunnel does not start at all rather than run without it.
TEST_F(TunnelServiceTest, WithoutNftablesTheTunnelDoesNotStart) {
    service_.kill();
    ASSERT_TRUE(service_.waitForFinished(30000));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"VESK_FAKE_NFT_FAILS"_s, u"1"_s);
    service_.setProcessEnvironment(environment);
    startService();

    Client control;
    ASSERT_TRUE(control.open(socket_));
    const QJsonObject answer =
        control.request(startRequest(quelt::ForeignConfig::build(twoKeys())));
    EXPECT_EQ(answer.value(u"ok"), false);
    EXPECT_EQ(answer.value(u"error").toObject().value(u"code"), 13);
    EXPECT_TRUE(answer.value(u"error")
                    .toObject()
                    .value(u"description")
                    .toString()
                    .startsWith(u"Подключение не запущено: без брандмауэра nftables"_s))
        << QJsonDocument(answer).toJson().toStdString();
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_EQ(corePid(), 0);
    EXPECT_FALSE(QFile::exists(received_ + u"/config.json"_s));
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(interfaceUp());
}

// `nft flush ruleset` is what a start or reload of Debian's nftables.service
// does, and what firewall managers do: it takes the table with everything
// else. The service writes it again within a second, as it does a table
// someone changed or deleted, and from then on nothing of another account
// leaves around the tunnel. The leak window (a socket bound to the LAN could
// leave meanwhile), measured by a listener of the kernel's nftables news in
// this test's namespace, from the flush's transaction to the service's: 114
// to 478 ms over three changes, on a machine at a load of about 70 (other
// builds beside it); one run of nft, most of it the process's start.
TEST_F(TunnelServiceTest, AFlushedOrChangedTableIsWrittenAgainAtOnce) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    const QByteArray written = table();
    ASSERT_FALSE(written.isEmpty());

    const QString table = LockTable::tableName();
    const QString family = LockTable::family();
    const QList<QStringList> changes{
        {u"flush"_s, u"ruleset"_s},
        {u"flush"_s, u"ruleset"_s},  // again, once it was written anew
        {u"delete"_s, u"table"_s, family, table},
        {u"flush"_s, u"chain"_s, family, table, u"output"_s},
        {u"insert"_s, u"rule"_s, family, table, u"output"_s, u"oifname"_s, u"lan0"_s, u"accept"_s},
        {u"add"_s, u"chain"_s, family, table, u"other"_s},
    };
    for (const QStringList& change : changes) {
        SCOPED_TRACE(change.join(u' ').toStdString());
        ASSERT_TRUE(nft(change));
        EXPECT_TRUE(waitFor([&] { return this->table() == written; }, 30000));
        // Asked all at once: each probe left unanswered waits its own two
        // seconds.
        const QList<bool> reached =
            reachEach({{otherAccount, u"lan0"_s, u"udp"_s, lanResolver, 53},
                       {otherAccount, u"lan0"_s, u"tcp"_s, lanResolver, 53},
                       {otherAccount, u"lan0"_s, u"udp"_s, lanResolver6, 53},
                       {otherAccount, u"lan0"_s, u"tcp"_s, beyond, 80},
                       {otherAccount, u"lan0"_s, u"tcp"_s, beyond6, 80}});
        EXPECT_EQ(reached, (QList<bool>{false, false, false, false, false}));
    }
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);

    // Once the user stops, the table is not the service's to keep.
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    const QList<int> down = watcher.statusesUntil(1);
    EXPECT_EQ(down.isEmpty() ? 0 : down.last(), 1);
    EXPECT_FALSE(tableLeft());
    ASSERT_TRUE(nft({u"add"_s, u"table"_s, family, table}));
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_FALSE(this->table().contains("chain output"));
}

// A restart of Debian's nftables.service is two changes back to back: a
// `flush ruleset`, then `nft -f` of a file that begins with one. However
// close they come, and however often, the table stands again within a
// second of the last, and nothing of another account leaves around the
// tunnel after it.
TEST_F(TunnelServiceTest, AFirewallRestartOrAStormOfFlushesEndsWithTheTableStanding) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    const QByteArray written = table();
    ASSERT_FALSE(written.isEmpty());

    // The system's own ruleset, as /etc/nftables.conf holds it.
    const QString conf = root_.filePath(u"nftables.conf"_s);
    QFile file(conf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "flush ruleset\n"
        "table inet filter {\n\tchain input {\n\t\ttype filter hook input priority filter;\n\t}\n"
        "\tchain output {\n\t\ttype filter hook output priority filter;\n\t}\n}\n");
    file.close();
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(nft({u"flush"_s, u"ruleset"_s}));
        ASSERT_TRUE(nft({u"-f"_s, conf}));
        ASSERT_TRUE(waitFor([&] { return table() == written; }, 30000));
    }
    EXPECT_EQ(othersReaching(true), QStringList{});

    // A flush every 20 ms for ten seconds.
    QElapsedTimer storm;
    storm.start();
    for (int flush = 1; storm.elapsed() < 10000; ++flush) {
        ASSERT_TRUE(nft({u"flush"_s, u"ruleset"_s}));
        while (storm.elapsed() < flush * 20) QThread::msleep(1);
    }
    EXPECT_TRUE(waitFor([&] { return table() == written; }, 30000));
    EXPECT_EQ(othersReaching(true), QStringList{});
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);
}

// A kept-on tunnel whose table cannot be written when its core restarts
// stays closed by its rules (which need no nft), says why, and comes up
// once nft works. The table of before, which nft can no longer remove,
// stays watched and is written anew.
TEST_F(TunnelServiceTest, WithoutNftAKeptOnRestartStaysClosedAndSaysWhyUntilItWorks) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));
    const QByteArray written = table();

    ASSERT_TRUE(nftInServiceWorks(false));
    const pid_t first = corePid();
    ASSERT_NE(first, 0);
    ::kill(first, SIGKILL);
    // The core's restart says why first; the table that cannot be written
    // holds it closed then.
    ASSERT_TRUE(waitFor([&] { return saysClosed(control); }, 10000));
    const QJsonObject held = control.request({{u"op"_s, u"status"_s}});
    EXPECT_EQ(held.value(u"status"), 2);
    EXPECT_TRUE(held.value(u"reason").toString().startsWith(u"Подключение закрыто"_s))
        << QJsonDocument(held).toJson().toStdString();
    EXPECT_EQ(corePid(), 0);
    EXPECT_TRUE(ourRulesLeft());
    EXPECT_EQ(wayTo(publicAddress), u"unreachable"_s);
    EXPECT_EQ(othersReaching(true), QStringList{});

    ASSERT_TRUE(nftInServiceWorks(true));
    const QList<int> back = watcher.statusesUntil(3, 15000);
    EXPECT_EQ(back.isEmpty() ? 0 : back.last(), 3);
    const QJsonObject up = control.request({{u"op"_s, u"status"_s}});
    EXPECT_EQ(up.value(u"status"), 3);
    EXPECT_FALSE(up.contains(u"reason"_s));
    EXPECT_EQ(table(), written);
}

// At boot without a working nft, the boot step holds the network back by
// the rules alone, and the network's own routes are still taken; the
// service keeps the tunnel closed and says why until nft works. (A socket
// bound to the LAN is held by the table alone: the kernel sends it by its
// interface whatever the rules say.)
TEST_F(TunnelServiceTest, WithoutNftAtBootAKeptOnTunnelIsHeldByItsRulesUntilItWorks) {
    ASSERT_NO_FATAL_FAILURE(leaveAKeptOnTunnel());
    ASSERT_TRUE(nft({u"flush"_s, u"ruleset"_s}));
    PolicyRoutes::remove(plan, [this](const QStringList& arguments) { return inside(arguments); });
    ASSERT_TRUE(inside({u"link"_s, u"del"_s, u"dev"_s, plan.tunName}));
    // The machine's link is there at boot, as its network card is; its
    // network comes up after the step.
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    ASSERT_TRUE(inside({u"addr"_s, u"flush"_s, u"dev"_s, u"lan0"_s, u"scope"_s, u"global"_s}));

    QProcessEnvironment broken = QProcessEnvironment::systemEnvironment();
    broken.insert(u"VESK_FAKE_NFT_FAILS"_s, u"1"_s);
    QProcess step;
    step.setProcessChannelMode(QProcess::ForwardedChannels);
    step.setProcessEnvironment(broken);
    step.start(ip_,
               {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE), u"--open-tun-device"_s,
                QStringLiteral(VESK_TUNNELD), u"--close-kept"_s, u"--state"_s, state_});
    ASSERT_TRUE(step.waitForFinished(30000));
    EXPECT_EQ(step.exitCode(), 0);
    EXPECT_FALSE(tableLeft());
    EXPECT_TRUE(ourRulesLeft());

    // The network comes up, its default routes with it, on its link as a
    // DHCP client names it; nothing leaves.
    ASSERT_TRUE(inside({u"addr"_s, u"add"_s, u"192.168.77.5/24"_s, u"dev"_s, u"lan0"_s}));
    ASSERT_TRUE(inside(
        {u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:77::5/64"_s, u"dev"_s, u"lan0"_s, u"nodad"_s}));
    ASSERT_TRUE(
        inside({u"route"_s, u"add"_s, u"default"_s, u"via"_s, lanResolver, u"dev"_s, u"lan0"_s}));
    ASSERT_TRUE(inside({u"-6"_s, u"route"_s, u"replace"_s, u"default"_s, u"via"_s, lanResolver6,
                        u"dev"_s, u"lan0"_s}));
    EXPECT_EQ(wayTo(publicAddress), u"unreachable"_s);
    EXPECT_EQ(othersReaching(false), QStringList{});

    service_.setProcessEnvironment(broken);
    startService();
    Client control;
    ASSERT_TRUE(control.open(socket_));
    // The core's restart says why first; the table that cannot be written
    // holds it closed then.
    ASSERT_TRUE(waitFor([&] { return saysClosed(control); }, 10000));
    const QJsonObject held = control.request({{u"op"_s, u"status"_s}});
    EXPECT_EQ(held.value(u"status"), 2);
    EXPECT_TRUE(held.value(u"reason").toString().contains(u"nftables"_s));
    EXPECT_EQ(corePid(), 0);
    EXPECT_EQ(wayTo(publicAddress), u"unreachable"_s);
    EXPECT_EQ(othersReaching(false), QStringList{});

    ASSERT_TRUE(nftInServiceWorks(true));
    ASSERT_NO_FATAL_FAILURE(expectConnected());
    EXPECT_TRUE(tableLeft());
    EXPECT_EQ(othersReaching(true), QStringList{});
    EXPECT_FALSE(control.request({{u"op"_s, u"status"_s}}).contains(u"reason"_s));
}

// A tunnel that ends while nft fails leaves a table nft cannot remove: the
// status says the network is still closed, and the table goes as soon as
// nft works, with the reason.
TEST_F(TunnelServiceTest, ATableNftCannotRemoveIsToldAndGoesOnceItCan) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    ASSERT_TRUE(nftInServiceWorks(false));
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    const QList<int> down = watcher.statusesUntil(1);
    EXPECT_EQ(down.isEmpty() ? 0 : down.last(), 1);
    const QJsonObject off = control.request({{u"op"_s, u"status"_s}});
    EXPECT_EQ(off.value(u"status"), 1);
    EXPECT_TRUE(off.value(u"reason").toString().contains(u"не снимается"_s))
        << QJsonDocument(off).toJson().toStdString();
    EXPECT_TRUE(tableLeft());
    EXPECT_FALSE(reaches(otherAccount, u"-"_s, u"tcp"_s, beyond, 80));

    ASSERT_TRUE(nftInServiceWorks(true));
    EXPECT_TRUE(waitFor([this] { return !tableLeft(); }, 30000));
    EXPECT_TRUE(waitFor(
        [&] {
            return !control.request({{u"op"_s, u"status"_s}}).contains(u"reason"_s);
        },
        30000));
    EXPECT_TRUE(reaches(otherAccount, u"-"_s, u"tcp"_s, beyond, 80));
}

}  // namespace
}  // namespace vesk::tunnel::servicetest
