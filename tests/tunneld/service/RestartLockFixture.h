// The ground of the tests of the lock through the application's own
// restarts: the service beside a LAN with a host beyond it, another
// account's streams to that host counted there, the kernel's news of the
// namespace's tables and rules listened to, and the application's requests
// as its tunnel controller sends them.
#pragma once

#include "TunnelServiceFixture.h"

#include "support/AccountStreams.h"
#include "support/NamespaceNews.h"

#include "tunnel/TunnelWire.h"

#include <QThread>

namespace vesk::tunnel::servicetest {

namespace Wire = quelt::TunnelWire;

// The pause the application makes between a restart's stop and its start.
constexpr unsigned long reconnectPauseMs = 1200;

inline QJsonObject settingsKeptOn(bool keptOn) {
    QJsonObject settings = keepOnSettings;
    if (!keptOn) {
        settings.insert(u"onDemandEnabled"_s, false);
        settings.insert(u"onDemandRules"_s, QJsonArray{});
    }
    return settings;
}

inline QJsonObject startWith(const QString& config, const QString& pinned, bool games) {
    return {{u"op"_s, u"start"_s},
            {u"options"_s, QJsonObject{{u"config"_s, config},
                                       {u"pinned"_s, pinned},
                                       {u"games"_s, games ? u"1"_s : u"0"_s}}}};
}

inline QList<quelt::ShareKey> otherKeys() {
    return {*quelt::ShareKey::fromParsing(u"trojan://third-secret@three.example:443#Three"_s)};
}

class RestartLockBase : public ServiceBesideALanTest {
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

    // The connections to the service, made anew (a service started again
    // is another peer).
    void openClients() {
        control = std::make_unique<Client>();
        watcher = std::make_unique<Client>();
        ASSERT_TRUE(control->open(socket_) && watcher->open(socket_));
        watcher->request({{u"op"_s, u"watch"_s}});
    }

    // The tunnel up with keep-on as given, as the connect road brings it.
    void bringUp(bool keptOn) {
        if (!control) {
            ASSERT_NO_FATAL_FAILURE(openClients());
        }
        ASSERT_NO_FATAL_FAILURE(roadStart(keptOn, startWith(config, QString(), true)));
        ASSERT_TRUE(streams.reset());
        fixture::drainNews(tableNews.get());
        fixture::drainNews(rules.get());
    }

    // The connect road's requests, as the tunnel controller sends them: the
    // settings saved and loaded back, the start; then the tunnel is up.
    void roadStart(bool keptOn, const QJsonObject& start) {
        ASSERT_EQ(control->request({{u"op"_s, u"save"_s}, {u"settings"_s, settingsKeptOn(keptOn)}})
                      .value(u"ok"),
                  true);
        ASSERT_EQ(control->request({{u"op"_s, u"load"_s}}).value(u"ok"), true);
        const QJsonObject started = control->request(start);
        ASSERT_EQ(started.value(u"ok"), true) << QJsonDocument(started).toJson().toStdString();
        ASSERT_EQ(watcher->statusUntil(3), 3);
    }

    // A restart's stop; the status follows it down while the lock stands.
    void restartStop() {
        ASSERT_EQ(control->request(Wire::stopRequest(Wire::StopFor::restart)).value(u"ok"), true);
        ASSERT_EQ(watcher->statusUntil(1), 1);
        EXPECT_TRUE(ourRulesLeft());
        EXPECT_TRUE(tableStands());
        EXPECT_NE(wayTo(beyond), u"lan0"_s);
    }

    // One restart as the application makes it: the stop, the pause, the
    // start that `start` is.
    void restart(bool keptOn, const QJsonObject& start) {
        ASSERT_NO_FATAL_FAILURE(restartStop());
        QThread::msleep(reconnectPauseMs);
        ASSERT_NO_FATAL_FAILURE(roadStart(keptOn, start));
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

    // The user's stop: the controller switches keep-on off first; then the
    // network is given back.
    void usersStop(bool keptOn) {
        if (keptOn) {
            ASSERT_EQ(
                control->request({{u"op"_s, u"save"_s}, {u"settings"_s, settingsKeptOn(false)}})
                    .value(u"ok"),
                true);
        }
        ASSERT_EQ(control->request(Wire::stopRequest(Wire::StopFor::user)).value(u"ok"), true);
        ASSERT_EQ(watcher->statusUntil(1), 1);
        ASSERT_NO_FATAL_FAILURE(givenBack());
    }

    fixture::AccountStreams streams{*this};
    quelt::Descriptor tableNews;
    quelt::Descriptor rules;
    std::unique_ptr<Client> control;
    std::unique_ptr<Client> watcher;
    const QString config = quelt::ForeignConfig::build(twoKeys());
};

}  // namespace vesk::tunnel::servicetest
