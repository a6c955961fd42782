// A restart the application makes of a running tunnel (a server picked, the
// games switch, a replaced setup, every other reconnect) stops it, waits
// 1.2 s and starts it again. The lock stands throughout: another account's
// streams reach nothing, the table is never deleted and no rule taken away,
// with keep-on on and off. Only the user's stop, or keep-on turned off,
// gives the network back; a start that fails keeps it closed and says why.
#include "TunnelServiceFixture.h"

#include "support/AccountStreams.h"
#include "support/NamespaceNews.h"

#include "tunnel/TunnelWire.h"

namespace vesk::tunnel::servicetest {
namespace {

namespace Wire = quelt::TunnelWire;

// The pause the application makes between a restart's stop and its start.
constexpr unsigned long reconnectPauseMs = 1200;

QJsonObject settingsKeptOn(bool keptOn) {
    QJsonObject settings = keepOnSettings;
    if (!keptOn) {
        settings.insert(u"onDemandEnabled"_s, false);
        settings.insert(u"onDemandRules"_s, QJsonArray{});
    }
    return settings;
}

QJsonObject startWith(const QString& config, const QString& pinned, bool games) {
    return {{u"op"_s, u"start"_s},
            {u"options"_s, QJsonObject{{u"config"_s, config},
                                       {u"pinned"_s, pinned},
                                       {u"games"_s, games ? u"1"_s : u"0"_s}}}};
}

QList<quelt::ShareKey> otherKeys() {
    return {*quelt::ShareKey::fromParsing(u"trojan://third-secret@three.example:443#Three"_s)};
}

// The service beside a LAN with a host beyond it, another account's streams
// to that host counted there, and the kernel's news of the namespace's
// tables and rules listened to.
class RestartLock : public ServiceBesideALanTest {
protected:
    void ready() override {
        ServiceBesideALanTest::ready();
        if (HasFatalFailure()) return;
        const QString started = streams.start();
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        // The streams flow while nothing holds them: what follows counts.
        EXPECT_TRUE(quelt::test::waitFor([&] { return !streams.leaks().isEmpty(); }, 20000))
            << "the streams never reached the far host";
        const quelt::Descriptor space = namespaceFile();
        ASSERT_TRUE(space.valid());
        tableNews = fixture::nftablesNews(space);
        rules = fixture::ruleNews(space);
        ASSERT_TRUE(tableNews.valid() && rules.valid());
    }

    // The tunnel up with keep-on as given, as the connect road brings it.
    void bringUp(bool keptOn) {
        if (!opened) {
            ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
            watcher.request({{u"op"_s, u"watch"_s}});
            opened = true;
        }
        ASSERT_NO_FATAL_FAILURE(roadStart(keptOn, startWith(config, QString(), true)));
        ASSERT_TRUE(streams.reset());
        fixture::drainNews(tableNews.get());
        fixture::drainNews(rules.get());
    }

    // The connect road's requests, as the tunnel controller sends them: the
    // settings saved and loaded back, the start; then the tunnel is up.
    void roadStart(bool keptOn, const QJsonObject& start) {
        ASSERT_EQ(control.request({{u"op"_s, u"save"_s}, {u"settings"_s, settingsKeptOn(keptOn)}})
                      .value(u"ok"),
                  true);
        ASSERT_EQ(control.request({{u"op"_s, u"load"_s}}).value(u"ok"), true);
        const QJsonObject started = control.request(start);
        ASSERT_EQ(started.value(u"ok"), true) << QJsonDocument(started).toJson().toStdString();
        ASSERT_EQ(watcher.statusUntil(3), 3);
    }

    // A restart's stop; the status follows it down while the lock stands.
    void restartStop() {
        ASSERT_EQ(control.request(Wire::stopRequest(Wire::StopFor::restart)).value(u"ok"), true);
        ASSERT_EQ(watcher.statusUntil(1), 1);
        EXPECT_TRUE(ourRulesLeft());
        EXPECT_TRUE(tableStands());
        EXPECT_NE(wayTo(beyond), u"lan0"_s);
    }

    // Nothing arrived, no table was deleted, no rule taken away since the
    // last look; the lock stands.
    void heldThroughout(const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(streams.leaks(), QString());
        EXPECT_EQ(fixture::tablesDeleted(tableNews.get(), LockTable::tableName()), 0);
        EXPECT_EQ(fixture::rulesDeleted(rules.get()), 0);
        EXPECT_TRUE(tableStands());
        EXPECT_TRUE(ourRulesLeft());
    }

    // The network given back: the lock is gone and the streams arrive.
    void givenBack() {
        ASSERT_TRUE(quelt::test::waitFor([&] { return !tableStands() && !ourRulesLeft(); }));
        EXPECT_TRUE(quelt::test::waitFor([&] { return !streams.leaks().isEmpty(); }, 20000))
            << "the network was not given back";
    }

    // Each cause of a restart as the service meets it (what the new start
    // carries), a couple of times each, then the user's stop.
    void everyCauseThenTheUsersStop(bool keptOn) {
        const QString pin = twoKeys().at(1).id;
        const QString replaced = quelt::ForeignConfig::build(otherKeys());
        struct Cause {
            const char* what;
            // The start of the n-th restart of this cause.
            std::function<QJsonObject(int)> start;
        };
        const Cause causes[] = {
            {"a server picked",
             [&](int n) { return startWith(config, n % 2 ? QString() : pin, true); }},
            {"the games switch", [&](int n) { return startWith(config, QString(), n % 2 == 1); }},
            {"a replaced setup",
             [&](int n) { return startWith(n % 2 ? config : replaced, QString(), true); }},
            {"any other reconnect (a region, an own game, the service updated)",
             [&](int) { return startWith(config, QString(), true); }},
        };
        ASSERT_NO_FATAL_FAILURE(bringUp(keptOn));
        for (const Cause& cause : causes) {
            SCOPED_TRACE(cause.what);
            for (int n = 0; n < 2; ++n) {
                ASSERT_NO_FATAL_FAILURE(restartStop());
                QThread::msleep(reconnectPauseMs);
                ASSERT_NO_FATAL_FAILURE(roadStart(keptOn, cause.start(n)));
            }
            heldThroughout("after the restarts");
        }
        // A stop whose kind cannot be read is refused and stops nothing.
        const QJsonObject mistyped =
            control.request({{u"op"_s, u"stop"_s}, {u"restart"_s, u"yes"_s}});
        EXPECT_EQ(mistyped.value(u"ok"), false);
        EXPECT_EQ(mistyped.value(u"error").toObject().value(u"code"), 1);
        EXPECT_EQ(status().value(u"status"), 3);
        // The user's stop: the controller switches keep-on off first.
        if (keptOn) {
            ASSERT_EQ(
                control.request({{u"op"_s, u"save"_s}, {u"settings"_s, settingsKeptOn(false)}})
                    .value(u"ok"),
                true);
        }
        ASSERT_EQ(control.request(Wire::stopRequest(Wire::StopFor::user)).value(u"ok"), true);
        ASSERT_EQ(watcher.statusUntil(1), 1);
        ASSERT_NO_FATAL_FAILURE(givenBack());
    }

    fixture::AccountStreams streams{*this};
    quelt::Descriptor tableNews;
    quelt::Descriptor rules;
    Client control;
    Client watcher;
    bool opened = false;
    const QString config = quelt::ForeignConfig::build(twoKeys());
};

TEST_F(RestartLock, StandsThroughEveryRestartUntilTheUsersStopKeptOn) {
    everyCauseThenTheUsersStop(true);
}

TEST_F(RestartLock, StandsThroughEveryRestartUntilTheUsersStop) {
    everyCauseThenTheUsersStop(false);
}

// The start a restart waited for is refused: the network stays closed and
// the status says why, until the user's stop or keep-on turned off.
TEST_F(RestartLock, AFailedStartKeepsTheNetworkClosedWithItsSentence) {
    const QString refused =
        uR"({"inbounds":[{"protocol":"tun"},{"protocol":"socks","port":1080}],"outbounds":[]})"_s;
    struct Way {
        const char* what;
        std::function<QJsonObject()> givesBack;
    };
    const Way ways[] = {
        {"the user's stop", [] { return Wire::stopRequest(Wire::StopFor::user); }},
        {"keep-on turned off",
         [] {
             return QJsonObject{{u"op"_s, u"save"_s}, {u"settings"_s, settingsKeptOn(false)}};
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_NO_FATAL_FAILURE(bringUp(true));
        ASSERT_NO_FATAL_FAILURE(restartStop());
        QThread::msleep(reconnectPauseMs);
        const QJsonObject answer = control.request(startWith(refused, QString(), true));
        EXPECT_EQ(answer.value(u"ok"), false);
        EXPECT_EQ(answer.value(u"error").toObject().value(u"code"), 2);
        const std::optional<QJsonObject> held = watcher.event(20000);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->value(u"status"), 2);
        EXPECT_EQ(held->value(u"reason"),
                  u"Сеть закрыта: подключение перезапускалось и не запустилось снова. В настройке "
                  u"посторонний вход «socks». Чтобы открыть сеть без подключения, выключи его."_s);
        EXPECT_EQ(corePid(), 0);
        // Held a while longer: the failure is no way out.
        QThread::msleep(reconnectPauseMs);
        heldThroughout("after the failed start");
        ASSERT_EQ(control.request(way.givesBack()).value(u"ok"), true);
        ASSERT_EQ(watcher.statusUntil(1), 1);
        ASSERT_NO_FATAL_FAILURE(givenBack());
        EXPECT_FALSE(status().contains(u"reason"));
    }
}

// A restart's stop is never a way to keep the machine closed for longer
// than keep-on allows: with no start after it (the application gone), a
// tunnel not kept on gives the network back, and a kept-on one comes back
// up by itself.
TEST_F(RestartLock, NoStartAfterARestartsStopEndsTheHold) {
    ASSERT_NO_FATAL_FAILURE(bringUp(false));
    ASSERT_NO_FATAL_FAILURE(restartStop());
    EXPECT_EQ(streams.leaks(), QString());
    ASSERT_TRUE(quelt::test::waitFor([&] { return !tableStands(); }, 90000))
        << "the hold never ended";
    ASSERT_NO_FATAL_FAILURE(givenBack());
    EXPECT_EQ(status().value(u"status"), 1);

    ASSERT_NO_FATAL_FAILURE(bringUp(true));
    ASSERT_NO_FATAL_FAILURE(restartStop());
    ASSERT_EQ(watcher.statusUntil(3, 90000), 3) << "the kept-on tunnel did not come back";
    heldThroughout("the kept-on tunnel brought back");
}

}  // namespace
}  // namespace vesk::tunnel::servicetest
