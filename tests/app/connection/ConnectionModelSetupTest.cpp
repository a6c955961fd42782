// The setup the model holds: kept fresh, its server list, names and end
// date, and forgotten.
#include "ConnectionModelFixture.h"

TEST_F(ConnectionModelTest, KeepFreshWaitsForGamesAndThePause) {
    make();
    addSetup();
    makeReady();
    bringUp();
    bool busy = true;
    model->gamesBusy = [&] { return busy; };
    service.current = document(u"changed"_s);
    time->advance(13 * 3600);  // the setup is stale now
    const int asked = service.asked;
    test::run(model->keepFresh());
    EXPECT_EQ(service.asked, asked + 1);
    EXPECT_EQ(stops(), 0);  // a game is busy: the reconnect waits
    test::run(model->keepFresh());
    EXPECT_EQ(service.asked, asked + 1);  // fresh again: no second fetch
    EXPECT_EQ(stops(), 0);
    busy = false;
    test::run(model->keepFresh());
    EXPECT_EQ(stops(), 1);
    test::run(model->keepFresh());
    EXPECT_EQ(stops(), 1);  // once
}

TEST_F(ConnectionModelTest, ARefreshWhileOffClearsThePendingReconnect) {
    make();
    addSetup();
    service.current = document(u"changed"_s);
    model->refreshSetup();
    ASSERT_TRUE(quelt::test::waitFor([&] { return !model->setup()->profile().isRefreshing(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(model->trouble(), std::nullopt);
    makeReady();
    bringUp();
    test::run(model->keepFresh());
    EXPECT_EQ(stops(), 0);
}

TEST_F(ConnectionModelTest, ServerListNamesAndPins) {
    make();
    addSetup();
    EXPECT_EQ(model->setup()->gamesOnly(), QSet<QString>{u"gm-1"_s});
    EXPECT_EQ(model->serverChoices().size(), 2);
    EXPECT_TRUE(model->setup()->hasCabinet());
    EXPECT_EQ(model->serverTitle(), u"Авто, самый быстрый"_s);
    // A games-only entrance cannot be pinned.
    model->choose(u"gm-1"_s);
    EXPECT_EQ(model->pinned(), std::nullopt);
    EXPECT_EQ(defaults->value(u"entrance.pinned"_s), QVariant(u""_s));
    model->choose(u"fi-1"_s);
    EXPECT_EQ(model->pinned(), u"fi-1"_s);
    EXPECT_EQ(model->serverTitle(), u"🇫🇮 Хельсинки"_s);
    EXPECT_EQ(model->serverMs(), std::nullopt);
    model->choose(std::nullopt);
    makeReady();
    bringUp(u"de"_s, 42);
    EXPECT_EQ(model->serverTitle(), u"Авто · 🇩🇪 Франкфурт"_s);
    EXPECT_EQ(model->serverMs(), 42);
    const std::vector<std::pair<QString, QString>> names = {
        {u"fi"_s, u"🇫🇮 Хельсинки"_s},
        {u"ch"_s, u"Швейцария"_s},
        {u"us"_s, u"США"_s},
        {u"xx"_s, u"наш сервер"_s},
    };
    for (const auto& [node, name] : names)
        EXPECT_EQ(model->exitName({node, 0}), name) << node.toStdString();
}

TEST_F(ConnectionModelTest, FixedNodeNamesWhenNoEntranceNamesTheNode) {
    make();
    addSetup(keysText);
    EXPECT_EQ(model->exitName({u"fi"_s, 0}), u"Финляндия"_s);
    EXPECT_EQ(model->exitName({u"de"_s, 0}), u"наш сервер"_s);
    // A foreign setup has no games route and no cabinet.
    EXPECT_EQ(model->setup()->gamesRoute(), std::nullopt);
    EXPECT_FALSE(model->setup()->hasCabinet());
}

TEST_F(ConnectionModelTest, SetupLineTellsTheEndDateInMoscow) {
    make();
    addSetup();
    EXPECT_EQ(model->setup()->setupLine(), u"Дом · до 1 января"_s);
    EXPECT_EQ(model->setup()->serverNote(), std::nullopt);
}

TEST_F(ConnectionModelTest, ForgettingTheServicesSetupSignsOut) {
    make();
    addSetup();
    int signedOut = 0;
    model->onForgotOurs = [&] { ++signedOut; };
    model->openCabinet();
    EXPECT_EQ(opened.size(), 1);
    model->forgetSetup();
    EXPECT_EQ(model->fullPhase(), Phase::noSetup());
    EXPECT_EQ(signedOut, 1);
    EXPECT_EQ(defaults->value(u"setup.clipboardOff"_s), QVariant(true));
    addSetup(keysText);
    EXPECT_EQ(model->fullPhase(), Phase::off());
    model->forgetSetup();
    EXPECT_EQ(signedOut, 1);
}

// A restart's start waits for no fetch of a stale setup: the service holds
// the network closed from the restart's stop until the new start is up, so
// a fetch then could only fail, after waits that outlast the hold. The
// stored setup starts at once; once the tunnel is up, the upkeep fetches
// the setup through it. A connect from off still fetches it first.
TEST_F(ConnectionModelTest, ARestartStartsAStaleSetupAsStoredAndFetchesItOnceUp) {
    make();
    addSetup();
    makeReady();
    bringUp();
    time->advance(13 * 3600);  // the setup is stale now
    struct Cause {
        const char* what;
        std::function<void()> press;
    };
    const Cause causes[] = {
        {"a server picked", [&] { model->choose(u"fi-1"_s); }},
        {"the games switch", [&] { model->setGames(!model->gamesOn()); }},
        {"the service replaced",
         [&] {
             activation->tellUpdateDue(true);
             model->approve();
             activation->askApproval();
             activation->tellUpdateDue(false);
             activation->finish(ScriptedExtensionActivation::completed);
         }},
    };
    const int asked = service.asked;
    for (const Cause& cause : causes) {
        SCOPED_TRACE(cause.what);
        const int restarts = restartStops();
        const qsizetype started = starts().size();
        // A fetch now would not end: none can while the lock holds.
        service.hold();
        cause.press();
        ASSERT_EQ(restartStops(), restarts + 1);
        session().setStatus(platform::TunnelSession::disconnected);
        time->advance(1.2);
        EXPECT_EQ(starts().size(), started + 1) << "the start waited for a fetch";
        EXPECT_EQ(service.asked, asked);
        service.open();
        exits = {TunnelExit{u"de"_s, 42}};
        session().setStatus(platform::TunnelSession::connecting);
        session().setStatus(platform::TunnelSession::connected);
        ASSERT_EQ(model->fullPhase(), Phase::on(TunnelExit{u"de"_s, 42}));
    }
    test::run(model->keepFresh());
    EXPECT_EQ(service.asked, asked + 1);
    EXPECT_FALSE(model->setup()->profile().isStale());

    // From off, a stale setup is fetched before the start.
    model->disconnect();
    session().setStatus(platform::TunnelSession::disconnected);
    time->advance(13 * 3600);
    bringUp();
    EXPECT_EQ(service.asked, asked + 2);
}
