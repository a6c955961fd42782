#include "connection/ConnectionModel.h"

#include "BuildSettings.h"
#include "ScriptedExtensionActivation.h"
#include "ScriptedTunnelPreferences.h"
#include "TestSupport.h"
#include "Wait.h"

#include "base/JsonSettings.h"
#include "base/VirtualTime.h"
#include "core/ForeignConfig.h"
#include "links/ShareKey.h"
#include "store/ScriptedSecretBackend.h"
#include "store/SecretBox.h"
#include "vpn/ServiceActivation.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>

using namespace vesk;
using namespace quelt;
using namespace Qt::StringLiterals;
using platform::ScriptedExtensionActivation;
using platform::ScriptedTunnelConfiguration;
using platform::ScriptedTunnelPreferences;
using platform::ScriptedTunnelSession;
using platform::TunnelError;
using Kind = ConnectionModel::PhaseKind;
using Phase = ConnectionModel::Phase;

namespace {

// The service's profile document: three entrances, one reserved for games,
// the second speaking TLS under another name; the games balancer falls back
// to "direct". The end date is 1 January 2027, 01:30 in Moscow (still 31
// December in UTC).
QByteArray document(const QString& note = u"main"_s, bool withConfig = true) {
    QByteArray xray = R"(,"xray":{"outbounds":[
        {"tag":"de-1","protocol":"vless","settings":{"vnext":[{"address":"de.test","port":443}]}},
        {"tag":"fi-1","protocol":"vless","settings":{"vnext":[{"address":"fi.test","port":8443}]},
         "streamSettings":{"security":"tls","tlsSettings":{"serverName":"cdn.test"}}},
        {"tag":"gm-1","protocol":"vless","settings":{"vnext":[{"address":"gm.test","port":443}]}},
        {"tag":"direct","protocol":"freedom","settings":{}}],
      "routing":{"rules":[{"ruleTag":"quelt-main","balancerTag":"M"},
                          {"ruleTag":"quelt-games-proc","balancerTag":"games"}],
                 "balancers":[{"tag":"M","selector":["de-1","fi-1"]},
                              {"tag":"games","selector":["fi-1","gm-1"],"fallbackTag":"direct"}]},
      "note":")" + note.toUtf8() +
                      R"("})";
    return R"({"ok":true,"state":"active","title":"Дом","until":1798759800,"refresh_h":12,
        "entrances":[{"id":"de-1","tag":"🇩🇪 Франкфурт","node":"de"},
                     {"id":"fi-1","tag":"🇫🇮 Хельсинки","node":"fi"},
                     {"id":"gm-1","tag":"🇳🇱 Амстердам · игры","node":"nl"}])" +
           (withConfig ? xray : QByteArray()) + "}";
}

QString serviceLink() {
    return u"https://"_s + BuildSettings::clipboardHosts().first() + u"/sub/Tok3n"_s;
}
const QString keysText = u"vless://u@a.test:443?type=ws#Первый\ntrojan://p@b.test:2#Второй"_s;

class NoPause final : public Sleeper {
public:
    QCoro::Task<bool> sleep(double, CancelToken cancel) override {
        co_return !cancel.isCancelled();
    }
};

// Answers the setup store's fetches: the next scripted body, else the
// current document; a closed gate holds requests until it opens.
struct FakeService {
    QList<QByteArray> script;
    QByteArray current = document();
    int asked = 0;
    QTimer gate;
    bool held = false;

    HttpTransport::Send send() {
        return [this](HttpTransport::Request, CancelToken) -> QCoro::Task<HttpTransport::Result> {
            ++asked;
            const QByteArray body = script.isEmpty() ? current : script.takeFirst();
            if (held) co_await gate;
            co_return HttpTransport::Answer{body, 200, {}};
        };
    }
    void hold() {
        held = true;
        gate.setSingleShot(true);
        gate.start(3'600'000);
    }
    void open() {
        held = false;
        gate.start(0);
    }
};

// One model over a scripted tunnel, a setup store in a temporary folder with
// an in-memory keychain, a scripted service, exit check and probe, all on
// virtual time.
struct ModelRig {
    void setUp() {
        ASSERT_TRUE(dir.isValid());
        SecretBox::setBackend(keychain);
        defaults = std::shared_ptr<QSettings>(JsonSettings::open(dir.filePath(u"defaults.json"_s)));
    }
    void tearDown() {
        model.reset();
        qDeleteAll(whoamiGates);
        whoamiGates.clear();
        if (cache) cache->waitForWrites();
        SecretBox::setBackend(nullptr);
    }

    static QCoro::Task<std::optional<TunnelExit>> fakeWhoami(ModelRig* self, bool any) {
        self->anyExits.append(any);
        if (self->whoamiHeld) {
            // Owned by the rig: the check's coroutine ends inside the timer's signal.
            auto* gate = new QTimer;
            gate->setSingleShot(true);
            self->whoamiGates.append(gate);
            gate->start(3'600'000);
            co_await *gate;
        }
        co_return self->exits.isEmpty() ? std::nullopt : self->exits.takeFirst();
    }
    static QCoro::Task<std::optional<int>> fakePing(ModelRig* self,
                                                    XrayConfig::ProbeTarget target) {
        self->pinged.append(target.host);
        co_await self->time->sleep(0.1);
        co_return self->pings.value(target.host);
    }

    void make() {
        if (!cache) cache = std::make_unique<SecretCache>();
        DesktopProfile::Environment store{
            .defaults = defaults,
            .folder = dir.filePath(u"data/app.quelt.mac"_s),
            .appVersion = u"1.0.0"_s,
            .build = u"7"_s,
            .secrets = cache.get(),
            .clock = time,
            .transport = service.send(),
            .sleeper = std::make_shared<NoPause>(),
            .roads = std::nullopt,
            .installID =
                [] { return std::optional<QString>(u"0123456789abcdef0123456789abcdef"_s); },
        };
        SecretCache* secrets = cache.get();
        ConnectionModel::Environment env{
            .defaults = defaults,
            .clock = time,
            .sleeper = time,
            .hasStoredLink =
                [secrets] {
                    return secrets->read(QString(DesktopProfile::linkAccount)).has_value();
                },
            .whoami = [this](bool any) { return fakeWhoami(this, any); },
            .ping = [this](XrayConfig::ProbeTarget t,
                           double) { return fakePing(this, std::move(t)); },
            .openURL = [this](const QUrl& url) { opened.append(url); },
            .timeZone = QTimeZone("Europe/Moscow"),
        };
        auto tunnel = std::make_unique<DesktopTunnel>(preferences, activation, time);
        model = std::make_unique<ConnectionModel>(std::move(tunnel),
                                                  std::make_unique<DesktopProfile>(store), env);
        QObject::connect(model.get(), &ConnectionModel::changed, [this] { ++changes; });
    }

    // Stores the service's own setup, or pasted keys.
    void addSetup(const QString& text = serviceLink()) {
        ASSERT_TRUE(test::run(model->setup()->profile().add(text)).has_value());
    }
    void makeReady() {
        auto waiting = model->tunnel().ensureExtension();
        activation->finish(ScriptedExtensionActivation::completed);
        ASSERT_TRUE(test::run(std::move(waiting)));
    }
    // The session of the configuration the controller uses.
    ScriptedTunnelSession& session() {
        return preferences->saved().isEmpty() ? preferences->made().first()->scripted()
                                              : preferences->saved().first()->scripted();
    }
    // Connects and brings the tunnel up with the exit check naming `node`.
    void bringUp(const QString& node = u"de"_s, int ms = 42) {
        exits = {TunnelExit{node, ms}};
        model->connect();
        session().setStatus(platform::TunnelSession::connecting);
        session().setStatus(platform::TunnelSession::connected);
        ASSERT_EQ(model->fullPhase(), Phase::on(TunnelExit{node, ms}));
    }
    QStringList starts() const { return preferences->journal().filter(u"start "_s); }
    int stops() const { return preferences->journal().count(u"stop"_s); }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedSecretBackend> keychain = std::make_shared<ScriptedSecretBackend>();
    std::shared_ptr<QSettings> defaults;
    std::unique_ptr<SecretCache> cache;
    std::shared_ptr<VirtualTime> time =
        std::make_shared<VirtualTime>(QDateTime::fromSecsSinceEpoch(1'790'000'000, Qt::UTC));
    FakeService service;
    std::shared_ptr<ScriptedTunnelPreferences> preferences =
        std::make_shared<ScriptedTunnelPreferences>();
    std::shared_ptr<ScriptedExtensionActivation> activation =
        std::make_shared<ScriptedExtensionActivation>();
    std::unique_ptr<ConnectionModel> model;

    QList<std::optional<TunnelExit>> exits;
    QList<bool> anyExits;
    bool whoamiHeld = false;
    QList<QTimer*> whoamiGates;
    QMap<QString, std::optional<int>> pings;
    QStringList pinged;
    QList<QUrl> opened;
    int changes = 0;
};

class ConnectionModelTest : public ::testing::Test, public ModelRig {
protected:
    void SetUp() override { setUp(); }
    void TearDown() override { tearDown(); }
};

}  // namespace

// What the user's actions and the tunnel's reports do to the phase: each
// story runs on a model with a stored setup and a ready tunnel service, and
// the phases it passes through are written down.
TEST(ConnectionModelPhases, WhatTheUsersActionsDo) {
    using K = Kind;
    struct Story {
        const char* name;
        std::function<void(ModelRig&)> act;
        QList<Kind> phases;  // from the first change on
        bool ready = true;   // the tunnel service is installed and allowed
        bool setup = true;   // a setup is stored
    };
    const auto up = [](ModelRig& r) { r.bringUp(); };
    const std::vector<Story> stories = {
        {"connect, the service asks for approval, the user approves",
         [](ModelRig& r) {
             r.exits = {TunnelExit{u"de"_s, 42}};
             r.model->toggle();
             r.activation->askApproval();
             r.activation->finish(0);
             r.session().setStatus(2);
             r.session().setStatus(3);
         },
         {K::starting, K::approving, K::starting, K::on},
         false},
        {"the user stops waiting for the approval",
         [](ModelRig& r) {
             r.model->toggle();
             r.activation->askApproval();
             r.model->toggle();
             r.activation->finish(0);  // too late: starts nothing
         },
         {K::starting, K::approving, K::off},
         false},
        {"connect, then disconnect",
         [&](ModelRig& r) {
             up(r);
             r.model->toggle();
             r.session().setStatus(1);
         },
         {K::starting, K::on, K::off}},
        {"the tunnel drops (sleep, network gone) and comes back on its own",
         [&](ModelRig& r) {
             up(r);
             r.session().setStatus(1);
             r.exits = {TunnelExit{u"fi"_s, 7}};
             r.session().setStatus(2);
             r.session().setStatus(3);
         },
         {K::starting, K::on, K::off, K::starting, K::on}},
        {"the tunnel falls during the attempt; its later reports keep the failure",
         [](ModelRig& r) {
             r.model->connect();
             r.session().setStatus(2);
             r.session().setStatus(1);
             r.session().setStatus(0);
             r.session().setStatus(1);
         },
         {K::starting, K::failed}},
        {"no exit seen: the attempt fails; the next press tries again",
         [](ModelRig& r) {
             r.model->connect();
             r.session().setStatus(2);
             r.session().setStatus(3);
             r.time->advance(8);
             r.session().setStatus(1);
             r.model->toggle();
         },
         {K::starting, K::failed, K::starting}},
        {"a reconnect for a new setting passes through off",
         [&](ModelRig& r) {
             up(r);
             r.model->setGames(false);
             r.session().setStatus(1);
             r.exits = {TunnelExit{u"de"_s, 42}};
             r.time->advance(1.2);
             r.session().setStatus(2);
             r.session().setStatus(3);
         },
         {K::starting, K::on, K::off, K::starting, K::on}},
        {"the user forgets the setup while on; a press then does nothing",
         [&](ModelRig& r) {
             up(r);
             r.model->forgetSetup();
             r.session().setStatus(1);
             r.model->toggle();
             r.model->connect();
         },
         {K::starting, K::on, K::off, K::noSetup}},
        {"a setup is added", [](ModelRig& r) { r.addSetup(); }, {K::off}, true, false},
    };
    // Pairs no story may show: nothing turns on but from starting, and
    // without a setup nothing starts.
    const QList<std::pair<Kind, Kind>> never = {
        {K::off, K::on},           {K::approving, K::on},      {K::noSetup, K::on},
        {K::noSetup, K::starting}, {K::noSetup, K::approving}, {K::noSetup, K::failed},
        {K::on, K::approving},     {K::failed, K::approving},
    };
    for (const Story& story : stories) {
        SCOPED_TRACE(story.name);
        ModelRig r;
        r.setUp();
        r.make();
        if (story.setup) r.addSetup();
        if (story.ready) r.makeReady();
        QList<Kind> seen;
        QObject::connect(r.model.get(), &ConnectionModel::changed, [&] {
            const Kind now = r.model->phase();
            if (seen.isEmpty() ? now != (story.setup ? K::off : K::noSetup) : seen.last() != now)
                seen.append(now);
        });
        story.act(r);
        EXPECT_EQ(seen, story.phases);
        Kind from = story.setup ? K::off : K::noSetup;
        for (const Kind to : seen) {
            EXPECT_FALSE(never.contains(std::pair{from, to})) << int(from) << " → " << int(to);
            from = to;
        }
        r.tearDown();
    }
}

// The phase stays where a late or stray event would move it wrongly.
TEST(ConnectionModelPhases, StrayEventsChangeNothing) {
    using E = ConnectionModel::PhaseEvent;
    const QList<std::pair<Kind, E>> refused = {
        {Kind::on, E::exitSeen},           {Kind::on, E::exitMissing},
        {Kind::failed, E::tunnelDown},     {Kind::on, E::tunnelRising},
        {Kind::on, E::attemptLost},        {Kind::failed, E::activating},
        {Kind::off, E::approvalWithdrawn}, {Kind::starting, E::approvalWithdrawn},
        {Kind::on, E::setupFound},         {Kind::off, E::setupFound},
        {Kind::on, E::awaitingApproval},   {Kind::failed, E::awaitingApproval},
        {Kind::on, E::setupReplaced},      {Kind::starting, E::setupReplaced},
        {Kind::off, E::setupReplaced},
    };
    for (const auto& [from, event] : refused)
        EXPECT_EQ(ConnectionPhase::after(from, event), std::nullopt)
            << int(from) << " " << int(event);
}

TEST_F(ConnectionModelTest, NoSetupConnectsNothing) {
    make();
    EXPECT_EQ(model->fullPhase(), Phase::noSetup());
    EXPECT_EQ(model->word(), std::nullopt);
    EXPECT_TRUE(model->setup()->needsSetup());
    model->connect();
    EXPECT_EQ(model->fullPhase(), Phase::noSetup());
    EXPECT_TRUE(activation->submitted.isEmpty());
    EXPECT_EQ(starts(), QStringList{});
}

TEST_F(ConnectionModelTest, UpdateFirstTakesTheRequestOver) {
    make();
    addSetup();
    bool asked = false;
    model->updateFirst = [&] { return asked = true; };
    model->connect();
    EXPECT_TRUE(asked);
    EXPECT_EQ(model->fullPhase(), Phase::off());
    EXPECT_TRUE(activation->submitted.isEmpty());
}

// Every tunnel status and install state, step by step through one attempt.
TEST_F(ConnectionModelTest, PhaseFollowsTheTunnelAndTheActivation) {
    make();
    addSetup();
    ASSERT_EQ(model->fullPhase(), Phase::off());
    EXPECT_EQ(model->word(), u"Включить"_s);

    struct Step {
        const char* name;
        std::function<void()> act;
        Phase phase;
    };
    exits = {TunnelExit{u"de"_s, 42}};
    const std::vector<Step> steps = {
        {"connect", [&] { model->connect(); }, Phase::starting()},
        {"approval asked", [&] { activation->askApproval(); }, Phase::approving()},
        {"approved", [&] { activation->finish(0); }, Phase::starting()},
        {"connecting", [&] { session().setStatus(2); }, Phase::starting()},
        {"reasserting", [&] { session().setStatus(4); }, Phase::starting()},
        {"connected, checked", [&] { session().setStatus(3); }, Phase::on({u"de"_s, 42})},
        {"disconnecting", [&] { session().setStatus(5); }, Phase::on({u"de"_s, 42})},
        {"off, no attempt", [&] { session().setStatus(1); }, Phase::off()},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(model->fullPhase(), step.phase) << step.name;
    }
    EXPECT_EQ(starts().size(), 1);
    EXPECT_EQ(anyExits, QList<bool>{false});  // the service's own setup
}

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

// The configuration is read from its file at every start: one changed by
// hand since it was stored is what the tunnel gets, with nothing else done.
TEST_F(ConnectionModelTest, AStartCarriesTheConfigurationAsItsFileHoldsItNow) {
    make();
    addSetup();
    makeReady();
    QFile file(model->setup()->profile().configPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject edited = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    edited.insert(u"log"_s, QJsonObject{{u"loglevel"_s, u"debug"_s}});
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(edited).toJson(QJsonDocument::Compact));
    file.close();

    model->connect();
    ASSERT_EQ(starts().size(), 1);
    EXPECT_TRUE(starts().first().contains(u"\"log\":{\"loglevel\":\"debug\"}"_s))
        << starts().first().toStdString();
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
    EXPECT_TRUE(model->restartHeld());
    model->setGameRoutes({{GameRoute{{u"cs2"_s}, u"auto"_s}}, true});
    EXPECT_EQ(stops(), 0);
    model->setGameRoutes({{GameRoute{{u"cs2"_s}, u"auto"_s}}, false});
    EXPECT_EQ(stops(), 1) << "the game is over";
    EXPECT_FALSE(model->restartHeld());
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
    EXPECT_FALSE(model->restartHeld()) << "the new start carries the region";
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

// A kept-on tunnel whose firewall cannot be written is held closed by the
// service, which says why with its status: the panel shows that sentence
// while it holds, and drops it (and only it) once the tunnel is up.
TEST_F(ConnectionModelTest, TheServicesReasonForAClosedNetworkIsTheNoteWhileItHolds) {
    make();
    addSetup();
    makeReady();
    exits = {TunnelExit{u"de"_s, 42}};
    const QString held =
        u"Подключение закрыто: брандмауэр nftables не записывается, пробую снова."_s;
    model->connect();
    session().setStatus(2);
    session().setReason(held);
    EXPECT_EQ(model->fullPhase(), Phase::starting());
    EXPECT_EQ(model->trouble(), std::optional(held));
    session().setReason(std::nullopt);
    EXPECT_EQ(model->trouble(), std::nullopt);
    session().setStatus(3);
    EXPECT_EQ(model->fullPhase(), Phase::on({u"de"_s, 42}));
    EXPECT_EQ(model->trouble(), std::nullopt);
}

TEST_F(ConnectionModelTest, OffAfterProgressFailsTheAttemptAndStaysFailed) {
    make();
    addSetup();
    makeReady();
    model->connect();
    session().setStatus(1);  // no progress yet: still starting
    EXPECT_EQ(model->fullPhase(), Phase::starting());
    session().setStatus(2);
    session().setStatus(1);
    EXPECT_EQ(model->fullPhase(), Phase::failed(u"Не подключилось"_s));
    int exitChanges = 0;
    model->onExitChanged = [&] { ++exitChanges; };
    session().setStatus(0);  // another off report, no attempt: stays failed
    session().setStatus(1);
    EXPECT_EQ(model->fullPhase(), Phase::failed(u"Не подключилось"_s));
}

TEST_F(ConnectionModelTest, ThreeFailedChecksFailAfterSevenAndAHalfSeconds) {
    make();
    addSetup();
    makeReady();
    model->connect();
    session().setStatus(2);
    const double t0 = time->monotonic();
    session().setStatus(3);  // first check fails at once
    EXPECT_EQ(anyExits.size(), 1);
    time->advance(7.49);
    EXPECT_EQ(anyExits.size(), 3);
    EXPECT_EQ(model->fullPhase(), Phase::starting());
    EXPECT_EQ(stops(), 0);
    time->advance(0.01);
    EXPECT_NEAR(time->monotonic() - t0, 7.5, 1e-9);
    EXPECT_EQ(model->fullPhase(), Phase::failed(u"Интернет через сервер не идёт"_s));
    EXPECT_EQ(stops(), 1);
    // The stop's own status change leaves the failure as it is.
    session().setStatus(1);
    EXPECT_EQ(model->fullPhase(), Phase::failed(u"Интернет через сервер не идёт"_s));
}

// A key that asks to skip the certificate check is started all the same (the
// certificate is checked); where traffic then does not pass, the failure
// says why it may be.
TEST_F(ConnectionModelTest, AKeyAskingToSkipTheCertificateCheckIsNamedWhenNothingPasses) {
    make();
    addSetup(
        u"vless://u@a.test:443?type=ws&security=tls&allowInsecure=1#Первый\n"
        u"trojan://p@b.test:2#Второй"_s);
    makeReady();
    model->connect();
    session().setStatus(2);
    session().setStatus(3);
    EXPECT_EQ(model->trouble(), std::nullopt);
    time->advance(7.5);
    EXPECT_EQ(model->fullPhase(), Phase::failed(u"Интернет через сервер не идёт"_s));
    EXPECT_EQ(model->trouble(),
              u"Вход «Первый» просит не проверять сертификат сервера, а Vesk всегда его "
              u"проверяет: если сертификат не подтверждается, интернет через этот вход не идёт."_s);
    // The next attempt starts without it.
    session().setStatus(1);
    model->connect();
    EXPECT_EQ(model->trouble(), std::nullopt);
}

// The note speaks of the key it names: once that setup is removed it goes,
// and the next setup starts without it, also when it is the same key again.
TEST_F(ConnectionModelTest, TheCertificateNoteGoesWithItsSetup) {
    make();
    const QString asking = u"vless://u@a.test:443?type=ws&security=tls&allowInsecure=1#Первый"_s;
    const auto failOnce = [&] {
        model->connect();
        session().setStatus(2);
        session().setStatus(3);
        time->advance(7.5);
        ASSERT_EQ(model->fullPhase(), Phase::failed(u"Интернет через сервер не идёт"_s));
        ASSERT_TRUE(model->trouble().has_value());
        ASSERT_TRUE(model->trouble()->contains(u"«Первый»"_s)) << model->trouble()->toStdString();
        session().setStatus(1);
    };
    addSetup(asking);
    makeReady();
    ASSERT_NO_FATAL_FAILURE(failOnce());

    // A re-read of the same setup keeps it, and the failure.
    model->setup()->profile().onChange();
    EXPECT_TRUE(model->trouble().has_value());
    EXPECT_EQ(model->fullPhase(), Phase::failed(u"Интернет через сервер не идёт"_s));

    model->forgetSetup();
    EXPECT_EQ(model->fullPhase(), Phase::noSetup());
    EXPECT_EQ(model->trouble(), std::nullopt);
    addSetup(u"trojan://p@b.test:443#Второй"_s);
    EXPECT_EQ(model->fullPhase(), Phase::off());
    EXPECT_EQ(model->trouble(), std::nullopt);

    // Another setup added over the one the note speaks of.
    model->forgetSetup();
    addSetup(asking);
    ASSERT_NO_FATAL_FAILURE(failOnce());
    addSetup(u"trojan://p@b.test:443#Второй"_s);
    EXPECT_EQ(model->trouble(), std::nullopt);
    // The failure was the old setup's: the new one has not been tried.
    EXPECT_EQ(model->fullPhase(), Phase::off());
    EXPECT_EQ(model->word(), u"Включить"_s);
}

TEST(ConnectionModelCertificateNote, NamesTheKeysThatAskToSkipTheCheck) {
    const auto key = [](const char* text) {
        return *ShareKey::fromParsing(QString::fromUtf8(text));
    };
    const ShareKey asks = key("vless://u@a.test:443?security=tls&allowInsecure=1#Первый");
    const ShareKey alsoAsks = key("trojan://p@b.test:443?insecure=1#Второй");
    const ShareKey checks = key("trojan://p@c.test:443#Третий");
    const QString one =
        u"Вход «Первый» просит не проверять сертификат сервера, а Vesk всегда его проверяет: "
        u"если сертификат не подтверждается, интернет через этот вход не идёт."_s;
    const struct {
        const char* what;
        QList<ShareKey> keys;
        std::optional<QString> pinned;
        std::optional<QString> note;
    } cases[] = {
        {"one key asks", {asks, checks}, std::nullopt, one},
        {"the pinned key asks", {asks, checks}, asks.id, one},
        {"another key than the pinned one asks", {asks, checks}, checks.id, std::nullopt},
        {"no key asks", {checks}, std::nullopt, std::nullopt},
        {"two keys ask",
         {asks, checks, alsoAsks},
         std::nullopt,
         u"Входы «Первый», «Второй» просят не проверять сертификат сервера, а Vesk всегда его "
         u"проверяет: если сертификат не подтверждается, интернет через эти входы не идёт."_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExitCheck::certificateNote(ForeignConfig::build(c.keys), c.pinned), c.note)
            << c.what;
    // A configuration of the service's own holds no keys.
    EXPECT_EQ(ExitCheck::certificateNote(u"{\"outbounds\":[]}"_s, std::nullopt), std::nullopt);
}

TEST(ConnectionModelStart, FailureTable) {
    struct Case {
        const char* name;
        std::function<void(ScriptedTunnelConfiguration&)> script;  // nothing: not activated
        Phase phase;
        std::optional<QString> trouble = std::nullopt;  // the line under the status
    };
    const std::vector<Case> cases = {
        {"save refused",
         [](auto& c) {
             c.saveError = TunnelError{TunnelError::vpnDomain(), 4, u"x"_s};
         },
         Phase::failed(u"Не подключилось"_s),
         u"Служба подключения не приняла запуск. Подключись ещё раз — Vesk проверит её заново."_s},
        {"configuration unreadable",
         [](auto& c) {
             c.saveError = TunnelError{TunnelError::vpnDomain(), 5, u"x"_s};
         },
         Phase::off()},
        {"start refused",
         [](auto& c) {
             c.scripted().startError = TunnelError{TunnelError::vpnDomain(), 1, u"x"_s};
         },
         Phase::failed(u"Не подключилось"_s),
         u"Служба подключения не приняла запуск. Подключись ещё раз — Vesk проверит её заново."_s},
        {"start refused by the tunnel service in its words",
         [](auto& c) {
             c.scripted().startError =
                 TunnelError{vesk::platform::ServiceActivation::serviceDomain(), 3,
                             u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s};
         },
         Phase::failed(u"Не подключилось"_s),
         u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s},
        {"start refused by the tunnel service without words",
         [](auto& c) {
             c.scripted().startError =
                 TunnelError{vesk::platform::ServiceActivation::serviceDomain(), 5, u""_s};
         },
         Phase::failed(u"Не подключилось"_s),
         u"Служба подключения не приняла запуск. Подключись ещё раз — Vesk проверит её заново."_s},
        // A sentence is not a status word (the booster's connection button
        // shows that word): it goes under the status line.
        {"needs a reboot", nullptr, Phase::failed(u"Не подключилось"_s),
         u"Перезагрузи компьютер — подключение заработает после этого."_s},
    };
    for (const auto& c : cases) {
        ModelRig t;
        t.setUp();
        t.make();
        t.addSetup();
        if (c.script) {
            t.makeReady();
            t.preferences->onMakeNew = c.script;
        }
        t.model->connect();
        if (!c.script) t.activation->finish(ScriptedExtensionActivation::willCompleteAfterReboot);
        EXPECT_EQ(t.model->fullPhase(), c.phase) << c.name;
        EXPECT_EQ(t.model->word(), c.phase.kind() == Kind::off ? u"Включить"_s : c.phase.failure())
            << c.name;
        EXPECT_EQ(t.model->trouble(), c.trouble) << c.name;
        t.tearDown();
    }
}

TEST_F(ConnectionModelTest, ToggleWhileApprovingGivesOffAndTheStartFails) {
    make();
    addSetup();
    model->toggle();
    activation->askApproval();
    ASSERT_EQ(model->fullPhase(), Phase::approving());
    EXPECT_EQ(model->word(), u"Жду разрешения"_s);
    model->toggle();
    EXPECT_EQ(model->fullPhase(), Phase::off());
    EXPECT_EQ(model->tunnel().install(), DesktopTunnel::Install::unknown());
    // A late approval starts nothing.
    activation->finish(0);
    EXPECT_EQ(starts(), QStringList{});
    EXPECT_EQ(model->fullPhase(), Phase::off());
}

TEST_F(ConnectionModelTest, DisconnectDuringTheRefreshNeverStartsTheTunnel) {
    service.script = {document(u"main"_s, false)};  // stored without a configuration
    make();
    addSetup();
    ASSERT_FALSE(model->setup()->profile().config().has_value());
    makeReady();
    service.hold();
    model->connect();
    EXPECT_EQ(model->fullPhase(), Phase::starting());
    model->disconnect();
    service.open();
    ASSERT_TRUE(quelt::test::waitFor([&] { return !model->setup()->profile().isRefreshing(); }));
    EXPECT_TRUE(model->setup()->profile().config().has_value());
    EXPECT_EQ(starts(), QStringList{});
    EXPECT_EQ(model->fullPhase(), Phase::off());
}

TEST_F(ConnectionModelTest, AStartThatSucceedsAfterADisconnectIsStopped) {
    make();
    addSetup();
    model->connect();  // waits for the activation
    model->disconnect();
    EXPECT_EQ(model->fullPhase(), Phase::off());
    activation->finish(0);  // the waiting start goes on
    ASSERT_EQ(starts().size(), 1);
    EXPECT_EQ(preferences->journal().last(), u"stop"_s);
    EXPECT_EQ(model->fullPhase(), Phase::off());
}

TEST_F(ConnectionModelTest, DisconnectDuringTheReconnectPauseKeepsTheTunnelDown) {
    make();
    addSetup();
    makeReady();
    bringUp();
    model->setGames(false);  // a new value while on reconnects
    session().setStatus(1);
    time->advance(0.5);
    model->disconnect();
    time->advance(2);
    EXPECT_EQ(starts().size(), 1);
    EXPECT_EQ(model->fullPhase(), Phase::off());
}

TEST_F(ConnectionModelTest, ReconnectRestartsAfterThePause) {
    make();
    addSetup();
    makeReady();
    bringUp();
    model->setGames(false);  // a new value while on reconnects
    EXPECT_EQ(stops(), 1);
    session().setStatus(1);
    time->advance(1.19);
    EXPECT_EQ(starts().size(), 1);
    time->advance(0.01);
    ASSERT_EQ(starts().size(), 2);
    EXPECT_TRUE(starts().last().endsWith(u"games=0"_s));
    EXPECT_EQ(defaults->value(u"games.on"_s), QVariant(false));
    // The same value again neither stores nor reconnects.
    defaults->remove(u"games.on"_s);
    model->setGames(false);
    EXPECT_FALSE(defaults->contains(u"games.on"_s));
}

// A tunnel that runs over a service of another build stays up while the
// update is offered, and while its password is asked: once the new service
// is in place, the tunnel restarts once through it, asking nothing more on
// the way.
TEST_F(ConnectionModelTest,
       ATunnelOnAnotherBuildRunsUntilTheUpdateIsInPlaceThenRestartsOnceThroughIt) {
    make();
    addSetup();
    EXPECT_EQ(activation->checks, 1);  // the installed service is looked at on start-up
    makeReady();
    bringUp();
    const int submitted = int(activation->submitted.size());

    // Nothing is due: the press does nothing.
    model->approve();
    EXPECT_EQ(stops(), 0);

    activation->tellUpdateDue(true);
    EXPECT_TRUE(model->updateDue());
    // Finding it cuts nothing.
    EXPECT_EQ(model->fullPhase(), Phase::on(TunnelExit{u"de"_s, 42}));
    EXPECT_EQ(stops(), 0);

    exits = {TunnelExit{u"de"_s, 42}};
    model->approve();
    ASSERT_EQ(activation->submitted.size(), submitted + 1);
    // The service asks for the approval: the press is already given.
    activation->askApproval();
    EXPECT_EQ(activation->submitted.size(), submitted + 2);
    activation->showPrompt(true);
    // Nothing is stopped while the password is asked.
    EXPECT_EQ(stops(), 0);
    EXPECT_EQ(model->fullPhase(), Phase::on(TunnelExit{u"de"_s, 42}));
    // A second press meanwhile asks nothing more.
    model->approve();
    EXPECT_EQ(activation->submitted.size(), submitted + 2);
    activation->showPrompt(false);
    activation->tellUpdateDue(false);
    activation->finish(ScriptedExtensionActivation::completed);
    EXPECT_EQ(stops(), 1);
    session().setStatus(platform::TunnelSession::disconnected);
    time->advance(1.2);
    EXPECT_EQ(starts().size(), 2);
    session().setStatus(platform::TunnelSession::connecting);
    session().setStatus(platform::TunnelSession::connected);
    EXPECT_EQ(model->fullPhase(), Phase::on(TunnelExit{u"de"_s, 42}));
    EXPECT_FALSE(model->updateDue());
    EXPECT_EQ(stops(), 1);
}

// The update's password prompt answered with a cancel, or failing, leaves
// the tunnel up as it was, and the card offering the update again; the
// service's own sentence (what to run without systemd) stands under the
// status line.
TEST_F(ConnectionModelTest, ACancelledUpdatePromptLeavesTheTunnelAndTheCardAsTheyWere) {
    make();
    addSetup();
    makeReady();
    bringUp();
    activation->tellUpdateDue(true);
    const int submitted = int(activation->submitted.size());

    model->approve();
    activation->askApproval();
    ASSERT_EQ(activation->submitted.size(), submitted + 2);
    activation->fail(platform::TunnelError::extensionDomain(),
                     platform::TunnelError::requestCanceled);
    time->advance(5);
    EXPECT_EQ(stops(), 0);
    EXPECT_EQ(starts().size(), 1);
    EXPECT_EQ(model->fullPhase(), Phase::on(TunnelExit{u"de"_s, 42}));
    EXPECT_TRUE(model->updateDue());
    EXPECT_EQ(model->trouble(), std::nullopt);

    // Pressed again: asked again, and a failure in the service's words is
    // told, with the tunnel still up.
    model->approve();
    ASSERT_EQ(activation->submitted.size(), submitted + 3);
    activation->askApproval();
    ASSERT_EQ(activation->submitted.size(), submitted + 4);
    const QString words = u"Служба подключения обновлена, но systemd здесь не перезапускает её."_s;
    activation->fail(platform::ServiceActivation::serviceDomain(), 9, words);
    EXPECT_EQ(stops(), 0);
    EXPECT_EQ(model->fullPhase(), Phase::on(TunnelExit{u"de"_s, 42}));
    EXPECT_TRUE(model->updateDue());
    EXPECT_EQ(model->trouble(), std::optional<QString>(words));
}

// While a connect waits for the approval, the card's press is the
// activation's press.
TEST_F(ConnectionModelTest, ThePressWhileApprovingGoesToTheActivation) {
    make();
    addSetup();
    model->connect();
    activation->tellUpdateDue(true);
    activation->askApproval();
    ASSERT_EQ(model->fullPhase(), Phase::approving());
    EXPECT_TRUE(model->updateDue());
    ASSERT_EQ(activation->submitted.size(), 1);
    model->approve();
    EXPECT_EQ(activation->submitted.size(), 2);
    EXPECT_EQ(stops(), 0);
}

TEST_F(ConnectionModelTest, ACancelledCheckEndingLateLeavesTheNewCheckAlone) {
    make();
    addSetup();
    makeReady();
    whoamiHeld = true;
    model->connect();
    session().setStatus(3);  // check 1 waits
    ASSERT_EQ(whoamiGates.size(), 1);
    session().setStatus(1);  // off after progress: check 1 cancelled
    model->connect();
    session().setStatus(3);  // check 2 waits
    ASSERT_EQ(whoamiGates.size(), 2);
    whoamiGates.first()->start(0);  // check 1 ends late
    ASSERT_TRUE(quelt::test::waitFor(
        [&] { return anyExits.size() >= 2 && !whoamiGates.first()->isActive(); }));
    QCoreApplication::processEvents();
    // Check 2 still runs: another connected report starts no third check.
    session().setStatus(2);
    session().setStatus(3);
    EXPECT_EQ(anyExits.size(), 2);
    whoamiHeld = false;
    exits = {TunnelExit{u"fi"_s, 7}};
    whoamiGates.last()->start(0);
    ASSERT_TRUE(quelt::test::waitFor([&] { return model->phase() == Kind::on; }));
    EXPECT_EQ(model->fullPhase(), Phase::on({u"fi"_s, 7}));
}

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

TEST_F(ConnectionModelTest, PingsFromTheCore) {
    struct Case {
        EntranceHealth health;
        EntrancePing ping;
    };
    const std::vector<Case> cases = {
        {{true, 41, 30, 5, 0, {}}, EntrancePing::ms(30)},
        {{true, 41, 0, 5, 0, {}}, EntrancePing::ms(41)},
        {{true, 0, 0, 0, 0, {}}, EntrancePing::ms(1)},
        {{true, 1, 0, 0, 0, {}}, EntrancePing::ms(1)},
        {{true, 2, 0, 0, 0, {}}, EntrancePing::ms(2)},
        {{true, 9, -4, 0, 0, {}}, EntrancePing::ms(9)},
        {{false, 50, 50, 0, 0, {}}, EntrancePing::measuring()},
        {{false, 50, 50, 3, 3, {}}, EntrancePing::silent()},
    };
    for (const auto& c : cases) EXPECT_EQ(EntranceMeter::pingFor(c.health), c.ping);

    make();
    addSetup();
    makeReady();
    bringUp();
    model->take(CoreObservation{
        {{u"de-1"_s, {true, 12, 0, 1, 0, 0.5}}, {u"zz-9"_s, {true, 3, 0, 1, 0, {}}}},
        {{u"games"_s, u"gm-1"_s}}});
    model->take(CoreObservation{{{u"fi-1"_s, {false, 0, 0, 2, 2, {}}}}, {}});
    // The second answer replaces health and picks; de-1 keeps its ping.
    EXPECT_EQ(model->meter()->pings(),
              (QMap<QString, EntrancePing>{{u"de-1"_s, EntrancePing::ms(12)},
                                           {u"fi-1"_s, EntrancePing::silent()}}));
    EXPECT_TRUE(model->meter()->balancerPicks().isEmpty());
    EXPECT_EQ(model->gamesVia(), std::nullopt);
}

TEST_F(ConnectionModelTest, CoreWatchPollsAfterThreeSecondsThenEveryTwenty) {
    make();
    addSetup();
    makeReady();
    bringUp();
    session().answers.insert(CoreObservation::request(),
                             R"({"observatory":{"de-1":{"alive":true,"rtt":25,"loss":0.1}},
                                 "balancers":{"games":""}})");
    const auto polls = [&] {
        return preferences->journal().count(u"message {\"ask\":\"observatory\"}"_s);
    };
    time->advance(2.9);
    EXPECT_EQ(polls(), 0);
    time->advance(0.1);
    EXPECT_EQ(polls(), 1);
    EXPECT_EQ(model->meter()->pings().value(u"de-1"_s), EntrancePing::ms(25));
    EXPECT_EQ(model->loss(model->setup()->entrances().first()), 0.1);
    // An empty pick: the route's fallback, which is no entrance.
    EXPECT_EQ(model->gamesVia(), std::nullopt);
    time->advance(20);
    EXPECT_EQ(polls(), 2);
    session().setStatus(1);  // off: the watch ends, measurements go
    EXPECT_TRUE(model->meter()->health().isEmpty());
    EXPECT_TRUE(model->meter()->pings().isEmpty());
    time->advance(60);
    EXPECT_EQ(polls(), 2);
}

TEST_F(ConnectionModelTest, SweepProbesInTurnAndStopsOnConnect) {
    make();
    addSetup();
    pings = {{u"de.test"_s, 31}, {u"fi.test"_s, std::nullopt}, {u"gm.test"_s, 9}};
    model->measurePings(false);
    EXPECT_TRUE(model->meter()->isMeasuring());
    EXPECT_EQ(model->meter()->pings().value(u"de-1"_s), EntrancePing::measuring());
    // Three probes of 0.1 s, each followed by a 0.45 s breath; the step goes a
    // hair past the last one, whose deadline was summed in another order.
    time->advance(3 * (0.1 + 0.45) + 0.001);
    EXPECT_FALSE(model->meter()->isMeasuring());
    EXPECT_EQ(pinged, (QStringList{u"de.test"_s, u"fi.test"_s, u"gm.test"_s}));
    EXPECT_EQ(model->meter()->pings(),
              (QMap<QString, EntrancePing>{{u"de-1"_s, EntrancePing::ms(31)},
                                           {u"fi-1"_s, EntrancePing::silent()},
                                           {u"gm-1"_s, EntrancePing::ms(9)}}));
    // Throttled for 20 s unless forced.
    model->measurePings(false);
    EXPECT_FALSE(model->meter()->isMeasuring());
    time->advance(18.4);  // 20 s after the first sweep began
    model->measurePings(false);
    EXPECT_TRUE(model->meter()->isMeasuring());
    // A connect during the sweep ends it before the next entrance.
    model->connect();
    time->advance(5);
    EXPECT_FALSE(model->meter()->isMeasuring());
    EXPECT_EQ(pinged.size(), 4);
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
