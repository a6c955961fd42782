// The games' routes every start carries, and the one rule for restarting a
// running tunnel: what restarts it, what waits for the play to end.
#include "ConnectionModelFixture.h"

namespace {

bool startCarries(const QString& start, const QString& folder) {
    return start.contains(folder) || start.contains(QString(folder).replace(u"/"_s, u"\\/"_s));
}

}  // namespace

// The stored configuration is parsed once for the bytes its file holds; a
// start finds the file as it was and writes the games' routes into the
// document already read, parsing no text again. Without routes the stored
// text starts as it is.
TEST_F(ConnectionModelTest, EveryStartCarriesTheGameRoutes) {
    make();
    addSetup();
    makeReady();
    model->setGameRoutes({{GameRoute{{u"/g/cs/"_s}, u"auto"_s}}, false});
    const quint64 before = CoreDocument::parses();
    model->connect();
    EXPECT_EQ(CoreDocument::parses(), before);
    ASSERT_EQ(starts().size(), 1);
    EXPECT_TRUE(startCarries(starts().first(), u"/g/cs/"_s)) << starts().first().toStdString();

    model->disconnect();
    model->setGameRoutes({});
    model->connect();
    ASSERT_EQ(starts().size(), 2);
    EXPECT_FALSE(startCarries(starts().last(), u"/g/cs/"_s));
    EXPECT_TRUE(starts().last().contains(u"\"quelt-main\""_s)) << starts().last().toStdString();
}

// Games found, lost or removed while on restart nothing, in play or not,
// during a start or after it: a restart would drop every open connection of
// the user. The routes go with the next start.
TEST_F(ConnectionModelTest, NewRoutesRestartNothingAndGoWithTheNextStart) {
    make();
    addSetup();
    makeReady();
    const QList<GameRoute> cs = {GameRoute{{u"/g/cs/"_s}, u"auto"_s}};
    const QList<GameRoute> both = cs + QList{GameRoute{{u"/g/dota/"_s}, u"auto"_s}};
    model->setGameRoutes({cs, false});
    exits = {TunnelExit{u"de"_s, 42}};
    model->connect();
    session().setStatus(2);
    model->setGameRoutes({both, false});  // while starting
    session().setStatus(3);
    ASSERT_TRUE(model->fullPhase().isOn());
    model->setGameRoutes({both, true});
    model->setGameRoutes({cs, true});
    model->setGameRoutes({cs, false});  // the game ended
    model->setGameRoutes({both, false});
    time->advance(600);
    EXPECT_EQ(stops(), 0);
    EXPECT_EQ(starts().size(), 1);
    EXPECT_TRUE(model->fullPhase().isOn());

    model->disconnect();
    session().setStatus(1);
    model->connect();
    ASSERT_EQ(starts().size(), 2);
    EXPECT_TRUE(startCarries(starts().last(), u"/g/dota/"_s)) << starts().last().toStdString();
}

// The one rule for restarting a running tunnel, by cause: what it needs of
// the connection and whether a game in play holds it back.
TEST_F(ConnectionModelTest, RestartRuleByCause) {
    using Cause = ConnectionModel::RestartCause;
    struct Case {
        const char* name;
        Cause cause;
        bool on;       // connected; else starting
        bool gamesOn;  // games routing switched on
        bool inPlay;   // a game is in play
        bool restarts;
    };
    const Case cases[] = {
        {"own game added", Cause::ownGameAdded, true, true, false, true},
        {"own game added beside a game in play", Cause::ownGameAdded, true, true, true, true},
        {"own game added, games routing off", Cause::ownGameAdded, true, false, false, false},
        {"own game added while starting", Cause::ownGameAdded, false, true, false, false},
        {"region", Cause::region, true, true, false, true},
        {"region during play", Cause::region, true, true, true, false},
        {"region, games routing off", Cause::region, true, false, false, false},
        {"region while starting", Cause::region, false, true, false, false},
        {"changed setup", Cause::setupChanged, true, false, true, true},
        {"changed setup while starting", Cause::setupChanged, false, true, false, true},
        {"games switch while starting", Cause::gamesSwitch, false, false, true, true},
    };
    make();
    addSetup();
    makeReady();
    bringUp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->disconnect();
        session().setStatus(1);
        model->setGames(c.gamesOn);
        model->setGameRoutes({{}, c.inPlay});
        exits = {TunnelExit{u"de"_s, 42}};
        model->connect();
        session().setStatus(2);
        if (c.on) session().setStatus(3);
        ASSERT_EQ(model->fullPhase().isOn(), c.on);
        const int before = stops();
        EXPECT_EQ(model->restartFor(c.cause), c.restarts);
        EXPECT_EQ(stops(), before + (c.restarts ? 1 : 0));
        model->setGameRoutes({});
    }
    model->disconnect();
    session().setStatus(1);
    const int before = stops();
    EXPECT_FALSE(model->restartFor(Cause::ownGameAdded)) << "off: nothing to restart";
    EXPECT_EQ(stops(), before);
}

// A region chosen during play restarts the tunnel once, when play ends; a
// start in between carries it, and nothing restarts then.
TEST_F(ConnectionModelTest, ARegionHeldForPlayRestartsOnceWhenPlayEnds) {
    using Cause = ConnectionModel::RestartCause;
    make();
    addSetup();
    makeReady();
    model->setGameRoutes({{}, true});
    bringUp();
    EXPECT_FALSE(model->restartFor(Cause::region));
    EXPECT_FALSE(model->restartFor(Cause::region));
    EXPECT_TRUE(model->regionPending());
    model->setGameRoutes({{GameRoute{{u"cs2"_s}, u"auto"_s}}, true});
    EXPECT_EQ(stops(), 0);
    model->setGameRoutes({{GameRoute{{u"cs2"_s}, u"auto"_s}}, false});
    EXPECT_EQ(stops(), 1) << "the game is over";
    EXPECT_FALSE(model->regionPending());
    session().setStatus(1);
    exits = {TunnelExit{u"de"_s, 42}};
    time->advance(1.2);
    ASSERT_EQ(starts().size(), 2);
    EXPECT_TRUE(startCarries(starts().last(), u"cs2"_s));
    session().setStatus(2);
    session().setStatus(3);
    ASSERT_TRUE(model->fullPhase().isOn());

    // Held again, then an own game restarts the tunnel during the same play.
    model->setGameRoutes({{}, true});
    EXPECT_FALSE(model->restartFor(Cause::region));
    EXPECT_TRUE(model->restartFor(Cause::ownGameAdded));
    session().setStatus(1);
    exits = {TunnelExit{u"de"_s, 42}};
    time->advance(1.2);
    session().setStatus(2);
    session().setStatus(3);
    ASSERT_TRUE(model->fullPhase().isOn());
    EXPECT_FALSE(model->regionPending()) << "the new start carries the region";
    const int stopped = stops();
    model->setGameRoutes({{}, false});
    EXPECT_EQ(stops(), stopped);
}

// The connect road waits for the routes before it writes the core's
// document: the start carries the routes the wait returns (those found
// during it, not those held before), and a disconnect during it starts
// nothing.
TEST_F(ConnectionModelTest, AStartWaitsForFreshRoutes) {
    make();
    addSetup();
    makeReady();
    QTimer gate;
    gate.setSingleShot(true);
    int asked = 0;
    GameRoutes fresh;
    model->routesForStart = [&]() -> QCoro::Task<GameRoutes> {
        ++asked;
        gate.start(3'600'000);
        co_await gate;
        co_return GameRoutes(fresh);
    };
    model->setGameRoutes({{GameRoute{{u"/g/old/"_s}, u"auto"_s}}, false});
    model->connect();
    ASSERT_EQ(asked, 1);
    EXPECT_TRUE(starts().isEmpty());
    EXPECT_EQ(model->fullPhase(), Phase::starting());
    fresh = {{GameRoute{{u"/g/cs/"_s}, u"auto"_s}}, false};
    gate.start(0);
    quelt::test::waitFor([&] { return !starts().isEmpty(); });
    ASSERT_EQ(starts().size(), 1);
    EXPECT_TRUE(startCarries(starts().first(), u"/g/cs/"_s)) << starts().first().toStdString();
    EXPECT_FALSE(startCarries(starts().first(), u"/g/old/"_s)) << starts().first().toStdString();
    EXPECT_EQ(model->gameRoutes(), fresh) << "the connection holds what its start carried";

    model->disconnect();
    session().setStatus(1);
    model->connect();
    model->disconnect();
    bool ended = false;
    QObject::connect(&gate, &QTimer::timeout, [&] { ended = true; });
    gate.start(0);
    ASSERT_TRUE(quelt::test::waitFor([&] { return ended; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(starts().size(), 1);
    EXPECT_EQ(model->fullPhase(), Phase::off());
}

// Which stop keeps the tunnel service's lock standing: every restart the
// model makes of a running tunnel stops it for a restart (the service keeps
// its lock until the new start is up), and never switches keep-on off
// first; only the user's own stops, and a tunnel that carries nothing,
// give the network back.
namespace {

struct Rig : ModelRig {
    Rig() { setUp(); }
    ~Rig() { tearDown(); }
    // The journal from here on.
    QStringList since(qsizetype from) const { return preferences->journal().mid(from); }
};

// One stop, as the journal shows it, with the saves around it.
QStringList stopsIn(const QStringList& journal) {
    QStringList out;
    for (const QString& line : journal)
        if (line.startsWith(u"stop"_s) || line.startsWith(u"save"_s)) out.append(line);
    return out;
}

}  // namespace

TEST(ConnectionModelRestartStop, OnlyTheUsersStopsGiveTheNetworkBack) {
    const QStringList restart{u"stop for a restart"_s};
    const QStringList userKeptOn{u"save onDemand=0 rules=0"_s, u"stop"_s};
    const QStringList user{u"stop"_s};
    struct Case {
        const char* what;
        std::function<void(Rig&)> act;
        bool restarts;
    };
    const std::vector<Case> cases = {
        {"the games switch", [](Rig& r) { r.model->setGames(false); }, true},
        {"a server picked", [](Rig& r) { r.model->choose(u"fi-1"_s); }, true},
        {"a replaced setup",
         [](Rig& r) {
             r.service.current = document(u"changed"_s);
             r.model->refreshSetup();
             ASSERT_TRUE(quelt::test::waitFor([&] { return r.stops() > 0; }));
         },
         true},
        {"a region chosen",
         [](Rig& r) { EXPECT_TRUE(r.model->restartFor(ConnectionModel::RestartCause::region)); },
         true},
        {"an own game added",
         [](Rig& r) {
             EXPECT_TRUE(r.model->restartFor(ConnectionModel::RestartCause::ownGameAdded));
         },
         true},
        {"the power button", [](Rig& r) { r.model->toggle(); }, false},
        {"a disconnect", [](Rig& r) { r.model->disconnect(); }, false},
        {"the setup forgotten", [](Rig& r) { r.model->forgetSetup(); }, false},
    };
    for (const bool keepOn : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (keepOn ? ", kept on" : ""));
            Rig r;
            r.make();
            r.addSetup();
            r.makeReady();
            r.model->setKeepOn(keepOn);
            ASSERT_NO_FATAL_FAILURE(r.bringUp());
            test::settle();
            const qsizetype from = r.preferences->journal().size();
            c.act(r);
            test::settle();
            EXPECT_EQ(stopsIn(r.since(from)), c.restarts ? restart : keepOn ? userKeptOn : user);
            if (!c.restarts) continue;
            // The restart's start follows its pause, with keep-on as it was.
            r.session().setStatus(platform::TunnelSession::disconnected);
            r.time->advance(1.2);
            test::settle();
            EXPECT_EQ(r.starts().size(), 2);
            EXPECT_EQ(r.stops(), 1);
            EXPECT_EQ(r.preferences->journal().filter(u"save onDemand=0"_s).size(), keepOn ? 0 : 2);
        }
    }
}

// A tunnel that carries nothing is stopped as the user stops it: the
// network it held goes back as the user's keep-on says.
TEST(ConnectionModelRestartStop, TheExitChecksGivingUpIsNoRestart) {
    Rig r;
    r.make();
    r.addSetup();
    r.makeReady();
    r.model->connect();
    r.session().setStatus(platform::TunnelSession::connecting);
    r.session().setStatus(platform::TunnelSession::connected);
    r.time->advance(10);
    test::settle();
    ASSERT_TRUE(r.model->fullPhase().isFailed());
    EXPECT_EQ(r.restartStops(), 0);
    EXPECT_EQ(r.stops(), 1);
}

// The start a restart waited for is refused, and the service holds the
// network closed, saying why: the phase follows the held tunnel (its
// sentence the note), whichever of the status and the refusal comes first,
// and the user's press gives the network back.
TEST(ConnectionModelRestartStop, AFailedRestartShowsTheHeldNetworkAndThePressGivesItBack) {
    const QString held =
        u"Сеть закрыта: подключение перезапускалось и не запустилось снова. Ядро подключения не "
        u"найдено. Установи Xray и попробуй ещё раз. Чтобы открыть сеть без подключения, выключи "
        u"его."_s;
    const TunnelError refused{u"VeskTunnelErrorDomain"_s, 3,
                              u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s};
    for (const bool statusFirst : {true, false}) {
        SCOPED_TRACE(statusFirst ? "the status first" : "the refusal first");
        Rig r;
        r.make();
        r.addSetup();
        r.makeReady();
        ASSERT_NO_FATAL_FAILURE(r.bringUp());
        r.model->setGames(false);
        r.session().setStatus(platform::TunnelSession::disconnected);
        const auto serviceHolds = [&r, held] {
            r.session().setReason(held);
            r.session().setStatus(platform::TunnelSession::connecting);
        };
        r.session().startError = refused;
        if (statusFirst) r.session().whileStarting = serviceHolds;
        r.time->advance(1.2);
        test::settle();
        if (!statusFirst) serviceHolds();
        test::settle();
        EXPECT_EQ(r.model->fullPhase(), Phase::starting());
        EXPECT_EQ(r.model->trouble(), std::optional(held));
        const qsizetype from = r.preferences->journal().size();
        r.model->toggle();
        test::settle();
        EXPECT_EQ(stopsIn(r.since(from)), (QStringList{u"save onDemand=0 rules=0"_s, u"stop"_s}));
        EXPECT_EQ(r.model->fullPhase(), Phase::off());
    }
}
