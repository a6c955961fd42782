// The connection model and the game booster wired by the application's
// owner as the program wires them, over a scripted tunnel on virtual time:
// which events restart a running tunnel (each restart drops every open
// connection of the user for a moment), and what every start carries.
#include "ConnectionParts.h"
#include "DelegateRig.h"

#include "booster/BoosterBridge.h"

#include "TestFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace vesk;
using namespace vesk::test;
using namespace Qt::StringLiterals;

namespace {

// The service's setup with a games balancer for Europe and a catalogue;
// `note` stands for anything else a refresh changes in the configuration.
QByteArray restartDocument(const QByteArray& games, const QByteArray& note = "first") {
    // Both arguments are spliced in as raw text. `games` must therefore be a complete JSON array,
    // such as "[]", and `note` lands between quotes, so it must hold no quote or backslash.
    // Changing `note` alone still makes a different configuration.
    return R"({"ok":true,"state":"active","title":"Дом","until":1798759800,"refresh_h":12,
        "entrances":[{"id":"de-1","tag":"🇩🇪 Франкфурт","node":"de"},
                     {"id":"gm-1","tag":"🇳🇱 Амстердам · игры","node":"nl"}],
        "games":)" +
           games + R"(,
        "xray":{"outbounds":[
          {"tag":"de-1","protocol":"vless","settings":{"vnext":[{"address":"de.test","port":443}]}},
          {"tag":"gm-1","protocol":"vless","settings":{"vnext":[{"address":"gm.test","port":443}]}},
          {"tag":"direct","protocol":"freedom","settings":{}}],
         "routing":{"rules":[{"ruleTag":"quelt-main","balancerTag":"M"},
                             {"ruleTag":"quelt-games-proc","balancerTag":"games"}],
                    "balancers":[{"tag":"M","selector":["de-1"]},
                                 {"tag":"games","selector":["gm-1"],"fallbackTag":"direct"},
                                 {"tag":"games-eu","selector":["gm-1"]}]},
         "note":")" +
           note + R"("}})";
}

// The process names have to match the last part of the paths the stories hand to setRunning():
// "/g/cs/cs2" counts as the game cs because its entry lists "cs2".
const QByteArray restartCatalogue =
    R"([{"id":"cs","name":"CS","process":["cs2"]},{"id":"dota","name":"Dota","process":["dota2"]}])";
// Repeats the two entries of restartCatalogue and adds apex, so a refresh from one to the other
// differs in the catalogue by that single game.
const QByteArray restartCatalogueWithApex = R"([{"id":"cs","name":"CS","process":["cs2"]},
    {"id":"dota","name":"Dota","process":["dota2"]},{"id":"apex","name":"Apex","process":["r5"]}])";

// `id` has to equal a catalogue id for the find to belong to a listed game. `folder` is given with
// its closing slash, since the stories look for the same spelling, such as "/g/dota/", in a start.
quelt::FoundGame gameFoundAt(const QString& id, const QString& folder) {
    quelt::FoundGame f;
    f.id = id;
    f.source = u"app"_s;
    f.launch = quelt::FoundGame::Launch::url(u"steam://rungameid/"_s + id);
    f.folders = {folder};
    return f;
}

// A start is recorded as text that may hold JSON, where a slash can also be written with a
// backslash before it. Both spellings count: "/g/cs/" is looked for as it is and as "\/g\/cs\/". A
// text without slashes is the same in both searches.
bool startHolds(const QString& start, const QString& text) {
    return start.contains(text) || start.contains(QString(text).replace(u"/"_s, u"\\/"_s));
}

// One launched application: a real connection model with a stored setup and
// a ready tunnel service, the real booster, and the owner between them.
class Wired {
public:
    // The model and the rig share one virtual clock, so a single advance() moves both. The
    // response body is set before the model is made and the setup added. ensureExtension() is
    // begun first, its activation is then finished by the script, and the task is run to its end
    // last, which leaves the tunnel service ready before launch(). With `setup` false, none of the
    // setup or activation steps happen.
    explicit Wired(bool setup = true) {
        rig.time = net.time;
        net.body = restartDocument(restartCatalogue);
        net.make();
        if (setup) {
            EXPECT_TRUE(net.addSetup());
            auto waiting = net.model->tunnel().ensureExtension();
            net.activation->finish(platform::ScriptedExtensionActivation::completed);
            EXPECT_TRUE(quelt::test::run(std::move(waiting)));
        }
        // The raw pointer is taken now because the factory below moves net.model into the
        // application's owner. From then on net.model is null, and stories must go through
        // `model`, which stays valid as long as the owner keeps the connection.
        model = net.model.get();
        rig.adjustParts = [this](AppDelegate::Parts& p) {
            p.connection = [this]() -> std::unique_ptr<AppConnection> {
                return std::move(net.model);
            };
            p.booster = [this](BoosterConnection& c) {
                BoosterModel::Services s;
                s.defaults = rig.defaults.get();
                s.games = std::make_shared<DesktopGames>(processes);
                s.clock = net.time;
                s.sleeper = net.time;
                // Reads `found` anew at each look, so a story installs a game by appending to the
                // list; the booster learns of it at its next look.
                s.detect = [this](const QList<quelt::ServerProfile::Game>&) { return found; };
                // Background work normally runs inline, which makes a look finish within the call
                // that began it. With holdPasses set it is parked in `held` instead, and the look
                // stays unfinished until releasePasses(), which lets a story watch a start wait
                // for it.
                s.background = [this](std::function<void()> work) {
                    if (holdPasses)
                        held.append(std::move(work));
                    else
                        work();
                };
                s.cacheRoot = rig.dir.filePath(u"cache"_s);
                // Each request made through the booster's transport fails at once, so no outcome
                // here depends on a network.
                s.send = [](quelt::HttpTransport::Request,
                            quelt::CancelToken) -> QCoro::Task<quelt::HttpTransport::Result> {
                    co_return std::unexpected(quelt::HttpTransport::Failure::failed());
                };
                // Periodic passes are left to the stories, which make them through pass() at the
                // moments they choose.
                s.runTimer = false;
                return std::make_unique<BoosterModel>(c, std::move(s));
            };
        };
    }
    // The rig is torn down explicitly while all members still live: the factories given to it
    // capture `this` and use the clock, the process list and `held`.
    ~Wired() { rig.tearDown(); }

    void launch() {
        rig.launch();
        settle();
    }
    BoosterModel& booster() { return *rig.delegate->booster(); }

    // The space at the end of the filter matters. filter() matches substrings, and "stop for a
    // restart" contains "start" but not "start ". The two counters below compare whole entries, so
    // "stop" does not count a restart's stop either.
    QStringList starts() const { return net.preferences->journal().filter(u"start "_s); }
    // The restarts' stops, which keep the service's lock standing.
    int stops() const { return int(net.preferences->journal().count(u"stop for a restart"_s)); }
    // The stops that give the network back.
    int userStops() const { return int(net.preferences->journal().count(u"stop"_s)); }

    // The tunnel reports that it connects and is connected, from now on.
    void up() {
        // The date is set before the status changes, so whoever reacts to the connected status
        // already finds it in the session.
        net.session().setConnectedDate(net.time->now());
        net.session().setStatus(platform::TunnelSession::connecting);
        net.session().setStatus(platform::TunnelSession::connected);
        settle();
    }
    // Expects the tunnel to be off: toggle() on a running one disconnects it, as reconnectByHand()
    // relies on. The first settle() lets the start go out before the session reports progress.
    void connect() {
        model->toggle();
        settle();
        up();
    }
    // The stop of a restart lands, and the new start follows its pause.
    void restartLands() {
        // The pause runs on virtual time, so the new start needs the clock moved as well as the
        // disconnected status; 1.2 seconds is enough to pass it. up() then answers that new start.
        net.session().setStatus(platform::TunnelSession::disconnected);
        net.time->advance(1.2);
        settle();
        up();
    }
    // A disconnect and a new connect.
    void reconnectByHand() {
        // The session must report disconnected before connect() toggles again. The stories call
        // this from `check`, after the loop has compared its counts, because it adds a start of
        // its own.
        model->toggle();
        net.session().setStatus(platform::TunnelSession::disconnected);
        settle();
        connect();
    }
    // Connected while cs is in play, a region is chosen for it: the
    // connection holds its restart for the end of play.
    void regionChosenInPlay() {
        // cs2 runs before the pass that looks for it, and the region is set once the booster
        // reports cs as playing; otherwise there would be no play to hold the restart for. A
        // failed ASSERT here returns from this helper alone, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        processes->setRunning({u"/g/cs/cs2"_s});
        connect();
        pass();
        ASSERT_EQ(booster().playing(), u"cs"_s);
        booster().setRegion(u"cs"_s, u"eu"_s);
        settle();
        ASSERT_TRUE(model->regionPending());
    }
    // A plain pass is enough to notice that a process has started or ended. Stories ask for a full
    // one after adding to `found` or moving the clock far ahead.
    void pass(bool full = false) {
        booster().tick(full);
        settle();
    }
    // Oldest work first. Each item is taken off the list before it runs, and the list is looked at
    // again after settle(), so work queued by an earlier item while holdPasses is still set is run
    // too.
    void releasePasses() {
        while (!held.isEmpty()) {
            held.takeFirst()();
            settle();
        }
    }
    // The restart made for an own game lands: the new start routes its
    // folder, and the game is the `count`th one started, on the new
    // connection.
    void ownGameStartsOnTheNewConnection(const QString& own, int count) {
        // Expects exactly one connect before the restart, hence two starts in all. The further
        // half second of virtual time lets the booster launch the game after the connection is up.
        // `count` includes launches made earlier in the story.
        restartLands();
        ASSERT_EQ(starts().size(), 2);
        EXPECT_TRUE(startHolds(starts().last(), folderOf(own)));
        net.time->advance(0.5);
        settle();
        ASSERT_EQ(processes->started().size(), count);
        EXPECT_EQ(processes->started().last(), quelt::FoundGame::Launch::app(own, {}));
    }
    // An executable of an own game, in a folder of its own.
    QString ownProgram() { return quelt::test::makeProgram(apps, u"Games/Quake/quake"_s); }
    // absolutePath() ends without a slash, so one is added: ".../Games/Quake/quake" gives
    // ".../Games/Quake/". The slash keeps a folder that merely begins with the same name from
    // matching.
    static QString folderOf(const QString& program) {
        return QFileInfo(program).absolutePath() + u'/';
    }

    ConnectionParts net;
    DelegateRig rig;
    QTemporaryDir apps;
    ConnectionModel* model = nullptr;
    std::shared_ptr<platform::ScriptedProcesses> processes =
        std::make_shared<platform::ScriptedProcesses>();
    QList<quelt::FoundGame> found = {gameFoundAt(u"cs"_s, u"/g/cs/"_s)};
    bool holdPasses = false;
    QList<std::function<void()>> held;
};

}  // namespace

// Each story runs on a freshly launched application; the restarts are
// counted from the first connect to the end of the story.
TEST(TunnelRestarts, OnlyTheNamedCausesRestartAndEveryStartCarriesItsRoutes) {
    // `act` plays the story and must leave the tunnel connected. `restarts` is compared with the
    // stops made by then, and `check`, which may be null, runs after that comparison and may
    // connect again.
    struct Story {
        const char* name;
        std::function<void(Wired&)> act;
        int restarts;
        std::function<void(Wired&)> check;
    };
    const std::vector<Story> stories = {
        {"a game installed while connected: no restart, the next connect carries it",
         [](Wired& w) {
             w.connect();
             EXPECT_FALSE(startHolds(w.starts().last(), u"/g/dota/"_s));
             w.found.append(gameFoundAt(u"dota"_s, u"/g/dota/"_s));
             // Two full passes, 10 and then 410 seconds after the connect, give a delayed restart
             // the chance to show up in the stop count.
             w.net.time->advance(10);
             w.pass(true);
             w.net.time->advance(400);
             w.pass(true);
         },
         0,
         [](Wired& w) {
             w.reconnectByHand();
             EXPECT_TRUE(startHolds(w.starts().last(), u"/g/dota/"_s))
                 << w.starts().last().toStdString();
         }},
        {"a catalogue changed by a refresh: exactly one restart, which carries it",
         [](Wired& w) {
             w.connect();
             // Apex is already on disk before the catalogue names it, so the restart caused by the
             // refresh can carry its folder at once.
             w.found.append(gameFoundAt(u"apex"_s, u"/g/apex/"_s));
             w.net.body = restartDocument(restartCatalogueWithApex, "second");
             w.model->refreshSetup();
             settle();
             EXPECT_EQ(w.stops(), 1);
             w.restartLands();
             w.net.time->advance(400);
             w.pass(true);
         },
         1,
         [](Wired& w) {
             ASSERT_EQ(w.starts().size(), 2);
             EXPECT_TRUE(startHolds(w.starts().last(), u"/g/apex/"_s))
                 << w.starts().last().toStdString();
         }},
        {"an own game removed: no restart, the next connect leaves it out",
         [](Wired& w) {
             const QString own = w.ownProgram();
             w.booster().addCustomPath(own);
             w.connect();
             EXPECT_TRUE(startHolds(w.starts().last(), Wired::folderOf(own)));
             w.booster().removeCustom(w.booster().custom().first().id);
             settle();
             w.net.time->advance(400);
         },
         0,
         [](Wired& w) {
             w.reconnectByHand();
             EXPECT_FALSE(startHolds(w.starts().last(), u"Quake"_s))
                 << w.starts().last().toStdString();
         }},
        {"an own game added while another plays: one restart, the game starts on the new "
         "connection",
         [](Wired& w) {
             w.processes->setRunning({u"/g/cs/cs2"_s});
             w.connect();
             w.pass();
             ASSERT_EQ(w.booster().playing(), u"cs"_s);
             const QString own = w.ownProgram();
             // Adding an own game restarts at once even though cs is in play, unlike a region
             // choice, which waits for the end of play.
             w.booster().addCustomPath(own);
             settle();
             EXPECT_EQ(w.stops(), 1);
             EXPECT_TRUE(w.processes->started().isEmpty()) << "it waits for its route";
             ASSERT_NO_FATAL_FAILURE(w.ownGameStartsOnTheNewConnection(own, 1));
         },
         1, nullptr},
        {"a region chosen during play: one restart, after the game ends",
         [](Wired& w) {
             w.processes->setRunning({u"/g/cs/cs2"_s});
             w.connect();
             w.pass();
             ASSERT_EQ(w.booster().playing(), u"cs"_s);
             w.booster().setRegion(u"cs"_s, u"eu"_s);
             settle();
             w.net.time->advance(400);
             w.pass(true);
             EXPECT_EQ(w.stops(), 0) << "the game keeps its connection";
             w.processes->setRunning({});
             w.pass();
             EXPECT_EQ(w.stops(), 1);
             w.restartLands();
             w.pass();
         },
         1,
         [](Wired& w) {
             ASSERT_EQ(w.starts().size(), 2);
             // The setup's own rules hold "quelt-games-proc" but no "quelt-games-eu-proc", so
             // finding the latter in the second start shows that the chosen region was added to
             // it.
             EXPECT_TRUE(w.starts().last().contains(u"quelt-games-eu-proc"_s))
                 << w.starts().last().toStdString();
         }},
        {"an own game added while a start had written its document, then chosen again: one "
         "restart, and it starts on the connection that routes it",
         [](Wired& w) {
             const QString own = w.ownProgram();
             // up() is left out on purpose: the start has gone out with its document written, yet
             // the session has not reported connected. The own game added next comes too late for
             // that document.
             w.model->toggle();
             settle();
             ASSERT_EQ(w.starts().size(), 1) << "the start has gone out";
             w.booster().addCustomPath(own);
             settle();
             EXPECT_EQ(w.processes->started().size(), 1) << "no restart while starting";
             w.up();
             EXPECT_FALSE(startHolds(w.starts().last(), Wired::folderOf(own)));
             // Adding a path that is already listed acts as choosing the game again. The running
             // connection does not route its folder, so this time a restart comes first and the
             // second launch follows it.
             w.booster().addCustomPath(own);
             settle();
             EXPECT_EQ(w.stops(), 1);
             EXPECT_EQ(w.processes->started().size(), 1) << "it waits for its route";
             ASSERT_NO_FATAL_FAILURE(w.ownGameStartsOnTheNewConnection(own, 2));
             // Routed now: chosen once more, it starts at once.
             w.booster().addCustomPath(own);
             settle();
             EXPECT_EQ(w.processes->started().size(), 3);
         },
         1, nullptr},
        {"a region chosen during play, then the catalogue gone while the game runs: no "
         "restart until the game is seen to end",
         [](Wired& w) {
             ASSERT_NO_FATAL_FAILURE(w.regionChosenInPlay());
             w.net.body = restartDocument("[]", "second");
             w.model->refreshSetup();
             settle();
             w.pass();
             ASSERT_TRUE(w.booster().catalog().isEmpty());
             // With an empty catalogue nothing names cs any more, so playing() is empty although
             // cs2 still runs. The held restart therefore cannot take an empty playing() as the
             // end of play; it has to wait until the process is gone.
             EXPECT_EQ(w.booster().playing(), std::nullopt);
             w.net.time->advance(400);
             w.pass(true);
             w.model->refreshSetup();
             settle();
             EXPECT_EQ(w.stops(), 0) << "the game keeps its connection";
             w.processes->setRunning({});
             w.pass();
             EXPECT_EQ(w.stops(), 1) << "the held restart goes once play has ended";
             w.restartLands();
         },
         1, nullptr},
        {"a region chosen during play, then an entrance pinned: the pin's restart carries the "
         "region, the booster no longer shows it waiting, and play's end restarts nothing",
         [](Wired& w) {
             ASSERT_NO_FATAL_FAILURE(w.regionChosenInPlay());
             EXPECT_TRUE(w.booster().regionPending());
             EXPECT_TRUE(w.booster().board().regionPending);
             w.model->choose(u"de-1"_s);
             settle();
             EXPECT_EQ(w.stops(), 1) << "the pin restarts the running tunnel";
             w.restartLands();
             EXPECT_TRUE(startHolds(w.starts().last(), u"quelt-games-eu-proc"_s))
                 << w.starts().last().toStdString();
             EXPECT_FALSE(w.model->regionPending()) << "the new start carries the region";
             // The booster and its board are compared with the model, so the page cannot go on
             // showing a region as waiting after the pin's start has carried it.
             EXPECT_EQ(w.booster().regionPending(), w.model->regionPending());
             EXPECT_EQ(w.booster().board().regionPending, w.model->regionPending());
             w.processes->setRunning({});
             w.pass();
             EXPECT_EQ(w.stops(), 1) << "nothing is held for play's end";
         },
         1, nullptr},
        {"«Включить» a second after launch: one start, with routes, no restart",
         [](Wired& w) {
             w.net.time->advance(1);
             w.model->toggle();
             settle();
             EXPECT_TRUE(w.starts().isEmpty()) << "the start waits for the first look";
             w.releasePasses();
             w.up();
             // Later looks run inline again; otherwise the full pass below would be parked in
             // `held` and never finish.
             w.holdPasses = false;
             w.net.time->advance(400);
             w.pass(true);
         },
         0,
         [](Wired& w) {
             ASSERT_EQ(w.starts().size(), 1);
             EXPECT_TRUE(startHolds(w.starts().first(), u"/g/cs/"_s))
                 << w.starts().first().toStdString();
         }},
        {"a start more than a minute after the last look waits for a new one",
         [](Wired& w) {
             // 61 seconds makes the look from launch too old for a start to use. Dota is installed
             // after that look, so its folder in the start proves that a new look was awaited.
             w.net.time->advance(61);
             w.found.append(gameFoundAt(u"dota"_s, u"/g/dota/"_s));
             w.holdPasses = true;
             w.model->toggle();
             settle();
             EXPECT_TRUE(w.starts().isEmpty());
             w.releasePasses();
             w.up();
         },
         0,
         [](Wired& w) {
             ASSERT_EQ(w.starts().size(), 1);
             EXPECT_TRUE(startHolds(w.starts().first(), u"/g/dota/"_s));
         }},
    };
    for (const Story& story : stories) {
        SCOPED_TRACE(story.name);
        Wired w;
        // Must be set before launch(), whose first look would otherwise finish inline. The story
        // is picked by the beginning of its name, so renaming it means changing this prefix as
        // well.
        w.holdPasses = std::string_view(story.name).starts_with("«Включить»");
        w.launch();
        ASSERT_TRUE(w.starts().isEmpty());
        story.act(w);
        // A fatal assertion inside `act` returns from the lambda alone, so it is asked for here to
        // keep the counts from being compared on a story that stopped halfway.
        if (::testing::Test::HasFatalFailure()) continue;
        EXPECT_TRUE(w.model->fullPhase().isOn());
        EXPECT_EQ(w.stops(), story.restarts);
        EXPECT_EQ(w.userStops(), 0) << "a restart gave the network back";
        // The first connect gives one start and each restart one more: a story with one restart
        // ends with two starts, one without any ends with one.
        EXPECT_EQ(w.starts().size(), story.restarts + 1) << "one start for each restart";
        if (story.check) story.check(w);
    }
}

// Without a setup the booster page's connect button does nothing: the line
// under the page's title says where a setup is added.
TEST(TunnelRestarts, TheBoosterPagesConnectButtonWithoutASetupDoesNothing) {
    Wired w(false);
    w.launch();
    ASSERT_EQ(w.model->fullPhase(), ConnectionModel::Phase::noSetup());
    // Drops what the launch itself wrote, so that any line found below comes from the button
    // press.
    w.rig.journal.lines.clear();
    QStringList sent;
    BoosterBridge bridge(
        w.booster(), w.rig.defaults.get(), [&](const QString& m) { sent.append(m); },
        [] { return true; });
    bridge.receive(uR"({"a":"ready"})"_s);
    // The same message the page sends to connect. Phase, starts, window and journal must all stay
    // as they were; the last message sent back to the page carries the hint.
    bridge.receive(uR"({"a":"conn","on":true})"_s);
    settle();
    EXPECT_EQ(w.model->fullPhase(), ConnectionModel::Phase::noSetup());
    EXPECT_TRUE(w.starts().isEmpty());
    EXPECT_FALSE(w.rig.ui->isShown());
    EXPECT_TRUE(w.rig.journal.lines.isEmpty()) << w.rig.journal.lines.join(u", "_s).toStdString();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.last().contains(u"добавь её в «Связи»"_s)) << sent.last().toStdString();
}
