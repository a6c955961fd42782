// A kept-on tunnel across the restarts of its core and of the service, and
// from boot; a start that never comes up ends.
#include "TunnelServiceFixture.h"

namespace vesk::tunnel::servicetest {
namespace {

// The kept start as an older service may have let it through: a second
// inbound that listens, which this service refuses.
void makeTheKeptStartRefused(const QString& state) {
    const QString path = state + u"/start.json"_s;
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    QJsonObject saved = QJsonDocument::fromJson(kept.readAll()).object();
    kept.close();
    ASSERT_TRUE(saved.value(u"config").isString());
    saved.insert(u"config"_s,
                 uR"({"inbounds":[{"protocol":"tun","settings":{"name":"xray0"}},)"
                 uR"({"protocol":"socks","listen":"0.0.0.0","port":1080}],)"
                 uR"("outbounds":[{"protocol":"freedom","tag":"direct"}],)"
                 uR"("metrics":{"listen":"127.0.0.1:40999"}})"_s);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kept.write(QJsonDocument(saved).toJson(QJsonDocument::Compact));
}

// How a kept-on tunnel whose saved start this service refuses is released.
enum class Release { connectAnew, keepOnOff };

class RefusedKeptStart : public ServiceBesideALanTest,
                         public ::testing::WithParamInterface<Release> {
protected:
    // Held closed by the table and the rules, its core never started, and
    // saying why; nothing of another account's reaches anything.
    void expectHeldClosed() {
        Client look;
        ASSERT_TRUE(look.open(socket_));
        const QJsonObject status = look.request({{u"op"_s, u"status"_s}});
        EXPECT_EQ(status.value(u"status"), 2);
        const QString reason = status.value(u"reason").toString();
        EXPECT_TRUE(reason.startsWith(
            u"Сеть закрыта: эта версия службы не принимает сохранённое подключение — "_s))
            << reason.toStdString();
        // The refusal's own words, and what the user can do.
        EXPECT_TRUE(reason.contains(u"посторонний вход «socks»"_s)) << reason.toStdString();
        EXPECT_TRUE(reason.contains(u"Подключись заново"_s)) << reason.toStdString();
        EXPECT_EQ(corePid(), 0);
        EXPECT_TRUE(receivedText(u"config.json"_s).isEmpty());
        EXPECT_TRUE(QFile::exists(state_ + u"/start.json"_s));
        EXPECT_TRUE(ourRulesLeft());
        EXPECT_TRUE(tableLeft());
        EXPECT_EQ(wayTo(publicAddress), u"unreachable"_s);
        EXPECT_EQ(othersReaching(true), QStringList{});
    }

    // The service's log of this start tells the refusal and the tunnel
    // held closed for it, and no resumed tunnel.
    void expectLoggedHeldClosed() {
        QByteArray log;
        const bool told = quelt::test::waitFor([&] {
            log += service_.readAllStandardError();
            return log.contains("kept-on configuration refused, held closed") &&
                   log.contains("kept-on tunnel back, held closed: its start stays refused");
        });
        EXPECT_TRUE(told) << log.constData();
        EXPECT_FALSE(log.contains("resumed")) << log.constData();
    }
};

// A kept start that this service refuses (as a stricter build refuses what
// an older one took) never runs, and the tunnel never opens for it either:
// it holds closed, across the service's next restart too, and says why
// until the user connects anew or turns keep-on off.
TEST_P(RefusedKeptStart, HoldsTheNetworkClosedAndSaysWhyUntilTheUserActs) {
    ASSERT_NO_FATAL_FAILURE(leaveAKeptOnTunnel());
    ASSERT_NO_FATAL_FAILURE(makeTheKeptStartRefused(state_));
    QFile::remove(received_ + u"/config.json"_s);

    serviceChannels_ = QProcess::SeparateChannels;
    ASSERT_NO_FATAL_FAILURE(startService());
    {
        SCOPED_TRACE("the service after the update");
        ASSERT_NO_FATAL_FAILURE(expectHeldClosed());
        expectLoggedHeldClosed();
    }
    ASSERT_NO_FATAL_FAILURE(stopServiceInOrder());
    ASSERT_NO_FATAL_FAILURE(startService());
    {
        SCOPED_TRACE("the service started once more");
        ASSERT_NO_FATAL_FAILURE(expectHeldClosed());
        expectLoggedHeldClosed();
    }

    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    watcher.request({{u"op"_s, u"watch"_s}});
    if (GetParam() == Release::connectAnew) {
        const QJsonObject started =
            control.request(startRequest(quelt::ForeignConfig::build(twoKeys())));
        ASSERT_EQ(started.value(u"ok"), true) << QJsonDocument(started).toJson().toStdString();
        ASSERT_EQ(watcher.statusUntil(3), 3);
        const QJsonObject up = control.request({{u"op"_s, u"status"_s}});
        EXPECT_FALSE(up.contains(u"reason"_s)) << QJsonDocument(up).toJson().toStdString();
        EXPECT_NE(corePid(), 0);
        EXPECT_EQ(wayTo(publicAddress), plan.tunName);
        EXPECT_EQ(othersReaching(true), QStringList{});
    } else {
        QJsonObject off = keepOnSettings;
        off.insert(u"onDemandEnabled"_s, false);
        off.insert(u"onDemandRules"_s, QJsonArray{});
        ASSERT_EQ(control.request({{u"op"_s, u"save"_s}, {u"settings"_s, off}}).value(u"ok"), true);
        ASSERT_EQ(watcher.statusUntil(1), 1);
        const QJsonObject open = control.request({{u"op"_s, u"status"_s}});
        EXPECT_FALSE(open.contains(u"reason"_s)) << QJsonDocument(open).toJson().toStdString();
        EXPECT_FALSE(ourRulesLeft());
        EXPECT_FALSE(tableLeft());
        EXPECT_FALSE(QFile::exists(state_ + u"/start.json"_s));
        EXPECT_EQ(wayTo(publicAddress), u"lan0"_s);
        // The probes that found nothing before find the LAN now.
        EXPECT_FALSE(othersReaching(false).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(KeptOn, RefusedKeptStart,
                         ::testing::Values(Release::connectAnew, Release::keepOnOff),
                         [](const ::testing::TestParamInfo<Release>& info) {
                             return info.param == Release::connectAnew ? "ConnectAnew"
                                                                       : "KeepOnOff";
                         });

TEST_F(TunnelServiceTest, AKilledCoreEndsTheTunnelOrIsRestartedWhenKeptOn) {
    addLan();
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    ASSERT_NE(corePid(), 0);
    ::kill(corePid(), SIGKILL);
    EXPECT_EQ(watcher.statusesUntil(1), QList<int>{1});
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(interfaceUp());
    EXPECT_EQ(wayTo(publicAddress), u"lan0"_s);

    ASSERT_TRUE(keepOn(control));
    const QJsonArray loaded =
        control.request({{u"op"_s, u"load"_s}}).value(u"configurations").toArray();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.at(0).toObject().value(u"onDemandEnabled"), true);

    const QString config = quelt::ForeignConfig::build(twoKeys());
    ASSERT_EQ(control.request(startRequest(config)).value(u"ok"), true);
    ASSERT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));
    const pid_t first = corePid();
    ::kill(first, SIGKILL);
    // While the core is away, the system's traffic has no way at all.
    ASSERT_EQ(watcher.statusesUntil(2), QList<int>{2});
    EXPECT_EQ(wayTo(publicAddress), u"unreachable"_s);
    EXPECT_EQ(wayTo(publicAddress6), u"unreachable"_s);
    EXPECT_EQ(nameWayTo(lanResolver), u"unreachable"_s);
    EXPECT_EQ(wayTo(lanHost), u"lan0"_s);
    EXPECT_EQ(watcher.statusesUntil(3), QList<int>{3});
    EXPECT_NE(corePid(), first);
    EXPECT_EQ(wayTo(publicAddress), plan.tunName);

    // Keep-on turned off: the next end of the core is the tunnel's end.
    QJsonObject off = keepOnSettings;
    off.insert(u"onDemandEnabled"_s, false);
    off.insert(u"onDemandRules"_s, QJsonArray{});
    ASSERT_EQ(control.request({{u"op"_s, u"save"_s}, {u"settings"_s, off}}).value(u"ok"), true);
    ::kill(corePid(), SIGKILL);
    EXPECT_EQ(watcher.statusesUntil(1), QList<int>{1});
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(interfaceUp());
    EXPECT_EQ(wayTo(publicAddress), u"lan0"_s);
}

// Once the machine's addresses have changed, the exceptions are written
// anew; a killed core of a kept-on tunnel still comes back as before, and
// meanwhile nothing has a way around the tunnel: the routes hold as well as
// the firewall, neither counting on the other.
TEST_F(TunnelServiceTest, AKilledCoreComesBackClosedAlsoAfterTheAddressesChanged) {
    addLan();
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));

    // A network joined and left, over IPv4 and IPv6; the core killed once
    // the exceptions follow, and once at once, before they do.
    const struct {
        QString change;
        QString address;
        QString inside;
        bool settled;
    } changes[] = {
        {u"add"_s, u"10.20.30.5/24"_s, u"10.20.30.40"_s, true},
        {u"add"_s, u"fd00:30::5/64"_s, u"fd00:30::40"_s, false},
        {u"del"_s, u"10.20.30.5/24"_s, u"10.20.30.40"_s, false},
        {u"del"_s, u"fd00:30::5/64"_s, u"fd00:30::40"_s, true},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE((c.change + u' ' + c.address).toStdString());
        QStringList command{u"addr"_s, c.change, c.address, u"dev"_s, u"lan0"_s};
        if (c.address.contains(u':')) command += {u"nodad"_s};
        if (c.address.contains(u':') && c.change == u"del") command.removeLast();
        ASSERT_TRUE(inside(command));
        const QString local = c.change == u"add" ? u"lan0"_s : plan.tunName;
        if (c.settled) {
            ASSERT_TRUE(waitFor([&] { return wayTo(c.inside) == local; }));
        }

        const pid_t first = corePid();
        ASSERT_NE(first, 0);
        ::kill(first, SIGKILL);
        // Every look until the core is back: never by the LAN.
        QStringList ways;
        const bool back = waitFor(
            [&] {
                for (const QString& to : {publicAddress, publicAddress6})
                    if (const QString way = wayTo(to); way != u"unreachable" && way != plan.tunName)
                        ways.append(to + u" "_s + way);
                const pid_t now = corePid();
                return now != 0 && now != first && wayTo(publicAddress) == plan.tunName;
            },
            // Generous: under a loaded sanitizer build a restart has taken
            // over 8 s; what matters is that nothing leaves meanwhile.
            20000);
        EXPECT_TRUE(back);
        EXPECT_TRUE(ways.isEmpty()) << ways.join(u", "_s).toStdString();
        const QList<int> seen = watcher.statusesUntil(3);
        EXPECT_EQ(seen.isEmpty() ? 0 : seen.last(), 3);
        EXPECT_TRUE(ourRulesLeft());
        EXPECT_TRUE(tableLeft());
    }
}

TEST_F(TunnelServiceTest, ACoreThatNeverComesUpEndsTheStartAlsoWhenKeptOn) {
    Client control;
    Client watcher;
    ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
    watcher.request({{u"op"_s, u"watch"_s}});
    ASSERT_TRUE(keepOn(control));
    ASSERT_TRUE(coreFails(true));

    ASSERT_EQ(control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
              true);
    EXPECT_EQ(watcher.statusesUntil(1), (QList<int>{2, 1}));
    // No core is started again. The watcher's own request is answered after
    // every event the core's end caused, and the service announces a
    // restart the moment it decides one: a restart decided with the end
    // shows here at once. One put off would be announced within the first
    // restart's pause (a second) of the end: the watch ends at the first
    // event, and only a quiet service waits it out.
    EXPECT_EQ(watcher.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    const std::optional<QJsonObject> later = watcher.event(2500);
    EXPECT_FALSE(later) << QJsonDocument(later.value_or(QJsonObject{})).toJson().toStdString();
    EXPECT_EQ(corePid(), 0);
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(interfaceUp());
    EXPECT_FALSE(QFile::exists(state_ + u"/start.json"_s));
}

TEST_F(TunnelServiceTest, AServiceKilledAndStartedAgainLeavesNothingBehind) {
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));

    service_.kill();
    ASSERT_TRUE(service_.waitForFinished(30000));
    // The core dies with the service; the interface the service made, and
    // the rules it added, are still there.
    EXPECT_TRUE(waitFor([this] { return corePid() == 0; }));
    EXPECT_TRUE(ourRulesLeft());
    EXPECT_TRUE(interfaceUp());
    EXPECT_TRUE(tableLeft());

    // Not kept on: the next start of the service removes it all.
    startService();
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(ourRoutesLeft());
    EXPECT_FALSE(interfaceUp());
    EXPECT_FALSE(tableLeft());
    Client again;
    ASSERT_TRUE(again.open(socket_));
    EXPECT_EQ(again.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
}

TEST_F(TunnelServiceTest, AKeptOnTunnelComesBackWithTheServiceAndNothingLeaksMeanwhile) {
    addLan();
    {
        Client control;
        Client watcher;
        ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));
    }
    // The start is kept for the service alone.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(state_ + u"/start.json"_s).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    ASSERT_EQ(::stat(QFile::encodeName(state_).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A service stopped in order (a restart, a shutdown) and one killed:
    // in between, the system's traffic never goes around the tunnel.
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "stopped");
        if (killed)
            service_.kill();
        else
            service_.terminate();
        ASSERT_TRUE(service_.waitForFinished(30000));
        ASSERT_TRUE(waitFor([this] { return corePid() == 0; }));
        EXPECT_TRUE(ourRulesLeft());
        // The firewall stays; what someone added to the table meanwhile is
        // gone once the service is back.
        ASSERT_TRUE(tableLeft());
        ASSERT_TRUE(
            run({u"netns"_s, u"exec"_s, ns_, nft_, u"insert"_s, u"rule"_s, LockTable::family(),
                 LockTable::tableName(), u"output"_s, u"oifname"_s, u"lan0"_s, u"accept"_s}));
        ASSERT_TRUE(table().contains("oifname \"lan0\" accept"));
        // Never around the tunnel; into a device no one reads (dropped) only
        // until the kernel drops the route with its holder.
        EXPECT_NE(wayTo(publicAddress), u"lan0"_s);
        EXPECT_NE(wayTo(publicAddress6), u"lan0"_s);
        EXPECT_TRUE(waitFor([this] {
            return wayTo(publicAddress) == u"unreachable" &&
                   wayTo(publicAddress6) == u"unreachable" &&
                   nameWayTo(lanResolver) == u"unreachable";
        }));
        EXPECT_EQ(wayTo(lanHost), u"lan0"_s);

        // Started again, no application asks: the tunnel comes up.
        startService();
        ASSERT_NO_FATAL_FAILURE(expectConnected());
        EXPECT_NE(corePid(), 0);
        EXPECT_EQ(wayTo(publicAddress), plan.tunName);
        EXPECT_EQ(wayTo(lanHost), u"lan0"_s);
        EXPECT_TRUE(tableLeft());
        EXPECT_FALSE(table().contains("oifname \"lan0\" accept")) << table().constData();
    }

    // The user's stop ends it for good, also for the next start of the
    // service: nothing of the service remains.
    Client control;
    ASSERT_TRUE(control.open(socket_));
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    EXPECT_TRUE(waitFor([this] { return !interfaceUp(); }));
    EXPECT_FALSE(QFile::exists(state_ + u"/start.json"_s));
    service_.terminate();
    ASSERT_TRUE(service_.waitForFinished(30000));
    startService();
    Client again;
    ASSERT_TRUE(again.open(socket_));
    EXPECT_EQ(again.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_EQ(corePid(), 0);
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_FALSE(ourRoutesLeft());
    EXPECT_FALSE(interfaceUp());
    EXPECT_EQ(wayTo(publicAddress), u"lan0"_s);
}

// After a reboot a kept-on tunnel is closed before any network comes up: the
// boot step writes the table from the kept start alone, and the service,
// started with the network, brings the tunnel up. The network's own routes
// are still taken meanwhile: the kernel checks their gateways through the
// policy rules, which the step therefore leaves to the service.
TEST_F(TunnelServiceTest, AKeptOnTunnelIsClosedFromBootBeforeAnyNetwork) {
    ASSERT_NO_FATAL_FAILURE(leaveAKeptOnTunnel());
    // The machine starts anew: nothing of the service is in the kernel.
    ASSERT_TRUE(nft({u"flush"_s, u"ruleset"_s}));
    PolicyRoutes::remove(plan, [this](const QStringList& arguments) { return inside(arguments); });
    ASSERT_TRUE(inside({u"link"_s, u"del"_s, u"dev"_s, plan.tunName}));
    ASSERT_FALSE(ourRulesLeft());

    const auto bootStep = [this] {
        QProcess step;
        step.setProcessChannelMode(QProcess::ForwardedChannels);
        step.start(ip_, {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_TUNNELD),
                         u"--close-kept"_s, u"--state"_s, state_});
        return step.waitForFinished(30000) && step.exitStatus() == QProcess::NormalExit &&
               step.exitCode() == 0;
    };
    ASSERT_TRUE(bootStep());
    EXPECT_TRUE(tableLeft());
    EXPECT_EQ(corePid(), 0);

    // The network comes up, its default routes with it; nothing leaves.
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    for (const QString& device : {u"-"_s, u"lan0"_s}) {
        EXPECT_FALSE(reaches(otherAccount, device, u"tcp"_s, beyond, 80)) << device.toStdString();
        EXPECT_FALSE(reaches(otherAccount, device, u"tcp"_s, beyond6, 80)) << device.toStdString();
        EXPECT_FALSE(reaches(otherAccount, device, u"udp"_s, lanResolver, 53))
            << device.toStdString();
    }

    // The service, started with the network, brings the tunnel up.
    startService();
    ASSERT_NO_FATAL_FAILURE(expectConnected());
    EXPECT_EQ(wayTo(publicAddress), plan.tunName);
    EXPECT_EQ(wayTo(lanHost), u"lan0"_s);

    // Stopped by the user, nothing is kept: the next boot closes nothing.
    Client control;
    ASSERT_TRUE(control.open(socket_));
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    EXPECT_TRUE(waitFor([this] { return !interfaceUp(); }));
    service_.terminate();
    ASSERT_TRUE(service_.waitForFinished(30000));
    ASSERT_TRUE(bootStep());
    EXPECT_FALSE(tableLeft());
    EXPECT_FALSE(ourRulesLeft());
    EXPECT_EQ(wayTo(publicAddress), u"lan0"_s);
}

}  // namespace
}  // namespace vesk::tunnel::servicetest
