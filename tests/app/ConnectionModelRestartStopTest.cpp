// Which stop keeps the tunnel service's lock standing: every restart the
// model makes of a running tunnel stops it for a restart (the service keeps
// its lock until the new start is up), and never switches keep-on off
// first; only the user's own stops, and a tunnel that carries nothing,
// give the network back.
#include "ConnectionModelFixture.h"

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
