// The booster model's loop: cadence, detection, play time, the last game,
// the latency series, routes and regions.
#include "BoosterFixture.h"

#include "base/JsonText.h"

#include <QJsonArray>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

using namespace vesk;
using namespace vesk::test;
using Phase = BoosterConnection::Phase;

namespace {

// A core configuration with a games route and an "eu" region only.
const QString euConfig = QStringLiteral(R"({"routing": {"rules": [
    {"ruleTag": "quelt-ru-ip", "outboundTag": "direct"},
    {"ruleTag": "quelt-games-proc", "type": "field", "process": ["old.exe"], "balancerTag": "games"},
    {"ruleTag": "quelt-main", "balancerTag": "M"}],
  "balancers": [{"tag": "M", "selector": ["a"]}, {"tag": "games", "selector": ["b"]},
                {"tag": "games-eu", "selector": ["e"]}]}})");

// Rule tag → its "process" list.
QMap<QString, QStringList> gameRules(const QString& config) {
    // Text that cannot be read as an object, or one without routing rules, ends as an empty map,
    // so a test that looks up a tag then compares with an empty list.
    QMap<QString, QStringList> out;
    const QJsonArray rules = quelt::JsonText::object(config)
                                 .value_or(QJsonObject{})
                                 .value(u"routing")
                                 .toObject()
                                 .value(u"rules")
                                 .toArray();
    for (const QJsonValue& v : rules) {
        const QJsonObject rule = v.toObject();
        // Rules without a program list, such as quelt-main, are left out, which keeps the map to
        // the rules the game routes can touch.
        if (!rule.contains(u"process")) continue;
        QStringList programs;
        for (const QJsonValue& p : rule.value(u"process").toArray()) programs.append(p.toString());
        // Should a tag occur twice, insert keeps the list of the later rule.
        out.insert(rule.value(u"ruleTag").toString(), programs);
    }
    return out;
}

// The id ties an entrance to the connection's tables: pings_ and balancerPicks_ refer to it by id,
// while the node is what a region pick on the board shows.
quelt::ServerProfile::Entrance entrance(const QString& id, const QString& tag,
                                        const QString& node) {
    quelt::ServerProfile::Entrance e;
    e.id = id;
    e.tag = tag;
    e.node = node;
    return e;
}

}  // namespace

// These tests move the loop by hand: time->advance sets the clock, second or pass runs the loop,
// and settle lets the result arrive. Three counters tell what it did: detections for full looks at
// the installed games, tasks for work given to the worker, and processes->scans() for looks at the
// running programs.
class BoosterLoop : public BoosterFixture {};

TEST_F(BoosterLoop, CadenceOfPassesAndCoreRefreshes) {
    struct Case {
        const char* name;
        bool window;
        bool panel;
        Phase phase;
        QList<int> passes;     // seconds (of the first 60) that ran a detection pass
        QList<int> refreshes;  // seconds that asked the core for measurements
    };
    const QList<int> every5{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60};
    // Two rules cross here. Passes come every 30 s unseen and every 5 s with the window or the
    // panel in view. Measurements come every 10 s, and need both the window in view and the phase
    // on, so the panel alone or a connection that is off asks for none.
    const Case cases[] = {
        {"unseen, on", false, false, Phase::on, {30, 60}, {}},
        {"window, on", true, false, Phase::on, every5, {10, 20, 30, 40, 50, 60}},
        {"window, off", true, false, Phase::off, every5, {}},
        {"panel only, on", false, true, Phase::on, every5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCatalog({catalogGame("cs")});
        conn.phase_ = c.phase;
        conn.coreRefreshes = 0;
        make();
        model->windowVisible = [&] { return c.window; };
        model->panelVisible = [&] { return c.panel; };
        QList<int> passes, refreshes;
        for (int s = 1; s <= 60; ++s) {
            // Counted as a difference around each second, so the scan that the start already made
            // inside make does not show up as a pass.
            const int scans = processes->scans();
            const int before = conn.coreRefreshes;
            model->second();
            // The pass ends asynchronously; without this its scan could be counted for a later
            // second.
            settle();
            if (processes->scans() > scans) passes.append(s);
            if (conn.coreRefreshes > before) refreshes.append(s);
        }
        EXPECT_EQ(passes, c.passes);
        EXPECT_EQ(refreshes, c.refreshes);
    }
}

TEST(BoosterLoopPace, NextSecondWithWork) {
    struct Case {
        int now;
        bool seen;
        bool looks;
        std::optional<int> due;
    };
    // The answer is the next multiple strictly after now, of 5 in view and of 30 out of view: 29
    // gives 30, but 30 gives 60 and not itself. In view, it makes no difference whether there are
    // games to look for: second 0 gives 5 without any.
    const Case cases[] = {
        {0, false, false, std::nullopt},  // nothing to look for, nothing in view: rest
        {0, false, true, 30},
        {29, false, true, 30},
        {30, false, true, 60},
        {0, true, false, 5},
        {4, true, true, 5},
        {5, true, false, 10},
        {27, true, true, 30},
        {59, true, false, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.now << " s, seen " << c.seen << ", looks " << c.looks);
        EXPECT_EQ(BoosterModel::nextDue(c.now, c.seen, c.looks), c.due);
    }
}

TEST_F(BoosterLoop, TimerSetOnlyForSecondsWithWork) {
    struct Case {
        const char* name;
        bool catalogue;
        bool ownGame;
        bool window;
        bool panel;
        double at;  // seconds after the start when the model looks again
        std::optional<int> due;
    };
    // Fractions count as the second that has begun: at 31.5 the second is 31 and the next due one
    // unseen is 60, at 12.2 in view it is 15. Exactly on 15 the next is 20. An own game counts as
    // something to look for just as a catalogue does.
    const Case cases[] = {
        {"no games, nothing in view", false, false, false, false, 12, std::nullopt},
        {"catalogue, nothing in view", true, false, false, false, 0, 30},
        {"catalogue, nothing in view, past the 30th", true, false, false, false, 31.5, 60},
        {"own game only, nothing in view", false, true, false, false, 0, 30},
        {"no games, panel shown", false, false, false, true, 7, 10},
        {"catalogue, window shown", true, false, true, false, 12.2, 15},
        {"catalogue, window shown on a fifth", true, false, true, false, 15, 20},
    };
    runTimer = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCatalog(c.catalogue ? QList{catalogGame("cs")} : QList<quelt::ServerProfile::Game>{});
        if (c.ownGame)
            defaults->setValue(
                "booster.custom",
                QByteArray(R"([{"id":"own","name":"Own","path":"/games/own/run"}])"));
        else
            defaults->remove("booster.custom");
        make();
        model->windowVisible = [&] { return c.window; };
        model->panelVisible = [&] { return c.panel; };
        time->advance(c.at);
        // Visibility is read through callbacks, which cannot tell the model that they changed, so
        // it has to be told to look again.
        model->lookAgain();
        EXPECT_EQ(model->dueSecond(), c.due);
    }
}

TEST_F(BoosterLoop, TimerFollowsTheConditions) {
    runTimer = true;
    setCatalog({});
    make();
    bool panel = false;
    model->panelVisible = [&] { return panel; };
    EXPECT_EQ(model->dueSecond(), std::nullopt) << "no games, nothing in view";

    panel = true;
    time->advance(3);
    model->lookAgain();
    EXPECT_EQ(model->dueSecond(), 5) << "the panel shows: every fifth second";

    panel = false;
    model->lookAgain();
    EXPECT_EQ(model->dueSecond(), std::nullopt) << "the panel closed";

    setCatalog({catalogGame("cs")});
    // Unlike the panel, a changed catalogue reaches the model through the connection's
    // announcement, so the due second moves without a call of lookAgain.
    conn.announce();
    settle();
    EXPECT_EQ(model->dueSecond(), 30) << "a catalogue arrived: every thirtieth second";

    setCatalog({});
    conn.announce();
    settle();
    EXPECT_EQ(model->dueSecond(), std::nullopt) << "the catalogue went";
}

TEST_F(BoosterLoop, FullDetectionOnlyPastFiveMinutes) {
    setCatalog({catalogGame("cs")});
    make();
    EXPECT_EQ(detections, 1) << "the start runs a forced, full pass";
    // The limit is 300 s since the last full look: 299 stays below it, and the 2 s added later
    // make 301.
    time->advance(299);
    pass();
    EXPECT_EQ(detections, 1) << "299 s: only the running programs are looked at";
    EXPECT_EQ(processes->scans(), 2);
    time->advance(2);
    pass();
    EXPECT_EQ(detections, 2) << "301 s: the launchers' files are read again";
    pass(true);
    EXPECT_EQ(detections, 3) << "a forced pass always scans";
    // No time has passed since the forced pass, so the changed catalogue is the one reason left
    // for a fourth detection.
    setCatalog({catalogGame("cs"), catalogGame("dota")});
    pass();
    EXPECT_EQ(detections, 4) << "a changed catalogue scans at once";
}

TEST_F(BoosterLoop, EmptyCatalogueClearsOnceAndStartsNoTask) {
    setCatalog({catalogGame("cs", {"cs2"})});
    installed = {installedGame("cs", {"/games/cs/"})};
    processes->setRunning({"/games/cs/cs2"});
    make();
    ASSERT_EQ(model->playing(), "cs");
    ASSERT_EQ(model->found().size(), 1);

    // Taken away without an announcement, so the next pass is what notices that the catalogue is
    // gone.
    conn.profile_.reset();
    const int revision = model->revision();
    const int started = tasks;
    pass();
    // The found games and the game in play are cleared in one change, so listeners see one new
    // revision, not two.
    EXPECT_EQ(model->revision(), revision + 1);
    EXPECT_TRUE(model->found().isEmpty());
    EXPECT_EQ(model->playing(), std::nullopt);
    pass(true);
    EXPECT_EQ(model->revision(), revision + 1) << "nothing left to clear";
    EXPECT_EQ(tasks, started) << "no detection without games";
}

TEST_F(BoosterLoop, ForeignSetupLooksOnlyForOwnGames) {
    setCatalog({catalogGame("cs", {"cs2"})});
    // The games stay in the profile; the foreign mark alone makes the model show an empty
    // catalogue. There are no own games here either, so nothing is left to look for and no work is
    // given out.
    conn.profile_->foreign = quelt::ServerProfile::Foreign{};
    make();
    EXPECT_TRUE(model->catalog().isEmpty());
    EXPECT_EQ(tasks, 0);
}

TEST_F(BoosterLoop, PlayTimeAndTheLastGame) {
    setCatalog({catalogGame("cs", {"cs2"}), catalogGame("dota", {"dota2"})});
    make();
    EXPECT_EQ(model->playing(), std::nullopt);

    // The catalogue names the program cs2, so this also shows that names are matched without
    // regard to case.
    processes->setRunning({"/x/CS2"});
    const QDateTime start = time->now();
    pass();
    EXPECT_EQ(model->playing(), "cs");
    EXPECT_EQ(model->runAt(), start);
    EXPECT_EQ(model->lastID(), "cs");
    EXPECT_EQ(defaults->value("booster.last").toString(), "cs");
    EXPECT_DOUBLE_EQ(defaults->value("booster.lastAt").toDouble(), start.toSecsSinceEpoch());

    // At 200 s the last-game time still stands, at 200 + 101 = 301 s it moves to now. The start of
    // play does not move with it, since the same game has been running throughout.
    time->advance(200);
    pass();
    EXPECT_EQ(model->lastAt(), start) << "remembered again only after 300 s";
    time->advance(101);
    pass();
    EXPECT_EQ(model->lastAt(), time->now());
    EXPECT_EQ(model->runAt(), start) << "the same game keeps its start";

    processes->setRunning({"/y/dota2"});
    time->advance(5);
    pass();
    EXPECT_EQ(model->playing(), "dota");
    // The time of play starts over at the pass that first sees the other game, without a pass in
    // between that saw none.
    EXPECT_EQ(model->runAt(), time->now());
    EXPECT_EQ(model->lastID(), "dota");

    processes->setRunning({});
    const int revision = model->revision();
    pass();
    EXPECT_EQ(model->playing(), std::nullopt);
    EXPECT_EQ(model->runAt(), std::nullopt);
    EXPECT_EQ(model->revision(), revision + 1);
    EXPECT_EQ(model->lastID(), "dota") << "the last game outlives the play";
}

TEST_F(BoosterLoop, StoredLastGameIsReadStrictly) {
    struct Case {
        QVariant last;
        QVariant at;
        std::optional<QString> id;
        bool hasTime;
    };
    // The id and the time are judged apart, so a bad one does not spoil the other. The id must be
    // a non-empty string, so 42 gives none; the time must be a number above zero, so the text
    // "1700000000" gives none.
    const Case cases[] = {
        {"cs", 1'700'000'000.0, "cs", true},
        {"", 1'700'000'000.0, std::nullopt, true},
        {"cs", 0.0, "cs", false},
        {"cs", -5.0, "cs", false},
        {"cs", "1700000000", "cs", false},
        {42, 1'700'000'000.0, std::nullopt, true},
    };
    for (const Case& c : cases) {
        defaults->setValue("booster.last", c.last);
        defaults->setValue("booster.lastAt", c.at);
        make();
        EXPECT_EQ(model->lastID(), c.id) << c.last.toString().toStdString();
        EXPECT_EQ(model->lastAt().has_value(), c.hasTime) << c.at.toString().toStdString();
    }
}

TEST_F(BoosterLoop, SparkSeries) {
    setCatalog({catalogGame("cs")});
    conn.phase_ = Phase::on;
    const auto games1 = entrance("g1", "Игры 1", "de");
    conn.gamesVia_ = games1;
    make();
    conn.pings_["g1"] = 40;
    time->advance(5);
    pass();
    EXPECT_EQ(model->spark(), (QList<int>{40})) << "the start took no sample: no latency yet";
    time->advance(5);
    pass();
    EXPECT_EQ(model->spark().size(), 1) << "samples are at least 10 s apart";
    // The series has 40, and this adds 100 to 130, 32 values in all. Thirty are kept, so 40 and
    // 100 fall out and 101 is the oldest left.
    for (int i = 0; i < 31; ++i) {
        conn.pings_["g1"] = 100 + i;
        time->advance(10);
        pass();
    }
    ASSERT_EQ(model->spark().size(), 30);
    EXPECT_EQ(model->spark().first(), 101) << "the 31st sample dropped the oldest";
    conn.pings_.remove("g1");
    time->advance(10);
    pass();
    EXPECT_EQ(model->spark().size(), 30) << "a missing latency adds nothing";
    conn.gamesVia_ = entrance("g2", "Игры 2", "nl");
    // A latency of 0 is not taken as a sample, so after the change of entrance the series is seen
    // empty, without a first value of its own.
    conn.pings_["g2"] = 0;
    time->advance(10);
    pass();
    EXPECT_TRUE(model->spark().isEmpty()) << "a new entrance starts a new series";
}

class BoosterRoutes : public BoosterFixture {
protected:
    // Puts the connection on with a games route and the core configuration above. Its balancers
    // games and games-eu let auto and eu be served, while asia cannot be. Tests call this before
    // make, as the start already runs a pass.
    void onWithGames() {
        conn.phase_ = Phase::on;
        conn.gamesRoute_ = quelt::XrayConfig::GamesRoute{"games", {"b"}, std::nullopt};
        conn.gamesOn_ = true;
        conn.config_ = euConfig;
        conn.refreshedAt_ = time->now();
    }
};

// The routes come with each pass: detection runs on the worker only, and a
// value goes out only when it changed.
TEST_F(BoosterRoutes, EachPassAnnouncesTheRoutesWhenTheyChange) {
    onWithGames();
    setCatalog({catalogGame("cs", {"cs2"}), catalogGame("dota", {"dota2"})});
    installed = {installedGame("cs", {"/g/cs/"})};
    make();
    ASSERT_EQ(detections, 1);
    // Of the two catalogue games only cs is installed, and it is routed by its folder alone: the
    // program name cs2 joins the route when a region has been chosen.
    const GameRoutes first{{quelt::GameRoute{{"/g/cs/"}, "auto"}}, false};
    EXPECT_EQ(announced, QList<GameRoutes>{first});
    EXPECT_EQ(model->gameRoutes(), first);

    time->advance(30);
    pass();
    EXPECT_EQ(announced.size(), 1) << "the same routes again are not announced";

    // A short pass would not look at the installed games again, 30 s after the last full one, so
    // the next pass is forced.
    installed.append(installedGame("dota", {"/g/dota/"}));
    pass(true);
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced.last().routes.size(), 2) << "a game found by a full pass joins";

    // Just the in-play mark differs from the last value, and that is enough for another
    // announcement with the same routes.
    processes->setRunning({"/g/dota/dota2"});
    pass();
    ASSERT_EQ(announced.size(), 3);
    EXPECT_TRUE(announced.last().inPlay);
    EXPECT_EQ(announced.last().routes, announced[1].routes);
    // Four passes ran: the start and the forced one detected, the one after 30 s and the last were
    // short, so tasks is 2 + 2 = 4.
    EXPECT_EQ(tasks, detections + 2) << "every pass ran on the worker, the full ones detected";
}

// A setup stored with a catalogue is looked for at once, not at the next
// second of the timer: the next start needs its routes.
TEST_F(BoosterRoutes, ANewCatalogueIsLookedForAtOnce) {
    onWithGames();
    make();
    EXPECT_EQ(detections, 0);
    setCatalog({catalogGame("cs", {"cs2"})});
    installed = {installedGame("cs", {"/g/cs/"})};
    conn.announce();
    settle();
    EXPECT_EQ(detections, 1);
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_EQ(announced.last().routes, (QList<quelt::GameRoute>{{{"/g/cs/"}, "auto"}}));
}

TEST_F(BoosterRoutes, NoGamesAnnounceNoRoutes) {
    make();
    // The routes are equal to the empty value the model began with, so there is no change to
    // announce.
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(model->gameRoutes(), GameRoutes{});
    EXPECT_EQ(detections, 0);
}

TEST_F(BoosterRoutes, RoutesByRegion) {
    onWithGames();
    auto cs = catalogGame("cs", {"cs2"});
    auto pubg = catalogGame("pubg", {"pubg.exe"});
    pubg.region = "asia";  // its own region, which this configuration has no balancer for
    auto dota = catalogGame("dota", {"dota2"});  // not installed
    auto apex = catalogGame("apex", {"r5"});     // not installed, region chosen
    setCatalog({cs, pubg, dota, apex});
    installed = {installedGame("cs", {"/g/cs/", "/g/cs2/"}), installedGame("pubg", {"/g/pubg/"})};
    defaults->setValue("booster.regions", QVariantMap{{"cs", "eu"}, {"apex", "auto"}});
    make();

    // The routes are checked in the configuration the core would get. The games rule keeps its
    // old.exe in front and takes the new entries behind it; the eu rule is not in euConfig at all
    // and is added for the region.
    const auto rules =
        gameRules(quelt::XrayConfig::withGameRoutes(euConfig, model->gameRoutes().routes));
    EXPECT_EQ(rules.value("quelt-games-eu-proc"), (QStringList{"cs2", "/g/cs/", "/g/cs2/"}))
        << "a chosen region puts the process names before the folders";
    EXPECT_EQ(rules.value("quelt-games-proc"), (QStringList{"old.exe", "/g/pubg/", "r5"}))
        << "a region the configuration cannot serve falls back to auto; an uninstalled game "
           "is routed by name only when chosen";
    EXPECT_FALSE(rules.value("quelt-games-proc").contains("dota2"));
}

TEST_F(BoosterRoutes, ARegionChosenInPlayIsAnnouncedAsInPlay) {
    onWithGames();
    setCatalog({catalogGame("cs", {"cs2"})});
    processes->setRunning({"/g/cs2"});
    make();
    ASSERT_EQ(model->playing(), "cs");
    ASSERT_EQ(announced.size(), 1);

    model->setRegion("cs", "eu");
    settle();
    EXPECT_EQ(model->regionChoice().value("cs"), "eu");
    EXPECT_TRUE(model->regionPending());
    EXPECT_EQ(defaults->value("booster.regions").toMap().value("cs").toString(), "eu");
    ASSERT_EQ(announced.size(), 2);
    // The game runs but is not among the installed ones, so its route has the program name and no
    // folder.
    EXPECT_EQ(announced.last(), (GameRoutes{{quelt::GameRoute{{"cs2"}, "eu"}}, true}))
        << "the connection waits for the game's end";

    processes->setRunning({});
    pass();
    EXPECT_FALSE(model->regionPending());
    ASSERT_EQ(announced.size(), 3);
    EXPECT_EQ(announced.last(), (GameRoutes{{quelt::GameRoute{{"cs2"}, "eu"}}, false}))
        << "the game ended: the connection may take the new route";
}

// The catalogue going away while its game runs clears the game from the
// board, but play has not ended: the routes stay in play, so a region
// chosen during it still waits, until a pass sees the game end. With an own
// game beside it the passes go on as ever and see the same.
TEST_F(BoosterRoutes, ACatalogueGoneWhileItsGameRunsIsNotTheEndOfPlay) {
    for (const bool ownGame : {false, true}) {
        SCOPED_TRACE(ownGame ? "with an own game" : "without own games");
        // The settings outlive make. With eu still stored from the first round, choosing it again
        // in the second would do nothing.
        defaults->remove("booster.regions");
        onWithGames();
        setCatalog({catalogGame("cs", {"cs2"})});
        if (ownGame)
            defaults->setValue("booster.custom",
                               QByteArray(R"([{"id":"own","name":"Own","path":"/opt/own/run"}])"));
        else
            defaults->remove("booster.custom");
        processes->setRunning({"/g/cs2"});
        make();
        ASSERT_EQ(model->playing(), "cs");
        model->setRegion("cs", "eu");
        settle();
        ASSERT_TRUE(model->regionPending());
        ASSERT_TRUE(announced.last().inPlay);

        // The profile itself stays and just its games go, so the model has to remember on its own
        // that play is under way.
        conn.profile_->games = QList<quelt::ServerProfile::Game>{};
        conn.announce();
        settle();
        pass();
        EXPECT_EQ(model->playing(), std::nullopt);
        EXPECT_EQ(model->board().playing, std::nullopt);
        EXPECT_TRUE(announced.last().inPlay) << "the game still runs";
        EXPECT_TRUE(model->regionPending());
        // Past the 300 s of a full look and forced as well: even the most thorough pass must not
        // take the missing catalogue for the end of the game.
        time->advance(400);
        pass(true);
        EXPECT_TRUE(announced.last().inPlay);

        processes->setRunning({});
        pass();
        EXPECT_FALSE(announced.last().inPlay) << "the game ended";
        EXPECT_FALSE(model->regionPending());
        // Exactly one request, made by the pass that saw the game end; one made during play would
        // show here as a second entry.
        EXPECT_EQ(conn.restartsAsked, QList{BoosterConnection::RestartCause::region})
            << "the held restart is the connection's to make";
        // Both rounds use the same connection, so the request of the first would be counted in the
        // second.
        conn.restartsAsked.clear();
    }
}

TEST_F(BoosterRoutes, RegionChoicesThatDoNothing) {
    onWithGames();
    setCatalog({catalogGame("cs", {"cs2"})});
    make();
    const int revision = model->revision();
    const int before = int(announced.size());
    model->setRegion("nope", "eu");
    model->setRegion("cs", "asia");  // not offered by this configuration
    model->setRegion("cs", "ru");    // the game does not allow direct routing
    settle();
    EXPECT_EQ(model->revision(), revision);
    // A choice that is turned down must not reach the settings either: the key is not even
    // created.
    EXPECT_FALSE(defaults->contains("booster.regions"));
    EXPECT_EQ(announced.size(), before);

    model->setRegion("cs", "eu");
    settle();
    ASSERT_EQ(announced.size(), before + 1) << "nothing in play: announced at once";
    EXPECT_FALSE(announced.last().inPlay);
    model->setRegion("cs", "eu");
    settle();
    EXPECT_EQ(announced.size(), before + 1) << "the same choice again does nothing";
}

// A choice made while a pass runs is not lost to the pass's older result:
// the routes follow the choice at once, and the pass's end keeps them.
TEST_F(BoosterRoutes, AChoiceDuringAPassIsNotLostToIt) {
    onWithGames();
    setCatalog({catalogGame("cs", {"cs2"})});
    make();
    std::function<void()> held;
    model.reset();
    BoosterModel::Services s = services();
    // Keeps the work instead of running it, so the pass that the new model begins at its start
    // stays open until the test lets it go.
    s.background = [&](std::function<void()> work) { held = std::move(work); };
    model = std::make_unique<BoosterModel>(conn, std::move(s));
    // The recorder was connected to the model that has just been dropped, so the new one needs a
    // connection of its own.
    QObject::connect(model.get(), &BoosterModel::gameRoutesChanged,
                     [this](const GameRoutes& routes) { announced.append(routes); });
    announced.clear();
    // Shows that a pass really is under way; otherwise the choice below would meet no older result
    // at all.
    ASSERT_TRUE(held);
    model->setRegion("cs", "eu");
    const GameRoutes chosen{{quelt::GameRoute{{"cs2"}, "eu"}}, false};
    EXPECT_EQ(announced, QList<GameRoutes>{chosen});
    // Nothing is in play, so the restart is asked for at once and not held until a game ends.
    EXPECT_EQ(conn.restartsAsked, QList{BoosterConnection::RestartCause::region});
    // The holder is emptied before the work runs, so a pass that the work itself asks for can be
    // stored without being lost.
    auto work = std::exchange(held, nullptr);
    work();
    settle();
    EXPECT_EQ(announced, QList<GameRoutes>{chosen}) << "the older pass takes nothing back";
    EXPECT_EQ(model->gameRoutes(), chosen);
}

// Lets a test see whether a start is still waiting: done turns true only after routesForStart has
// finished. The model and the flag are taken by reference, so both have to outlive the task.
QCoro::Task<void> routesThenMark(BoosterModel& model, bool& done) {
    co_await model.routesForStart();
    done = true;
}

// Before a start the routes must rest on a full look of this catalogue at
// most 60 s old: a fresh one is used as it is, an old one or one of another
// catalogue waits for a new pass, and a short pass under way is not enough.
TEST_F(BoosterRoutes, AStartWaitsForAFullLookAtMostAMinuteOld) {
    onWithGames();
    setCatalog({catalogGame("cs", {"cs2"})});
    installed = {installedGame("cs", {"/g/cs/"})};
    make();
    ASSERT_EQ(detections, 1);
    // The limit for a start is 60 s: 59 is still fresh, and the 2 s added below make 61.
    time->advance(59);
    EXPECT_FALSE(model->detectionStaleForStart());
    quelt::test::run(model->routesForStart());
    EXPECT_EQ(detections, 1);

    time->advance(2);
    EXPECT_TRUE(model->detectionStaleForStart());
    // The catalogue changes along with the age, and the new look has to find dota as well, or the
    // start would carry just one route.
    installed.append(installedGame("dota", {"/g/dota/"}));
    setCatalog({catalogGame("cs", {"cs2"}), catalogGame("dota")});
    const GameRoutes carried = quelt::test::run(model->routesForStart());
    EXPECT_EQ(detections, 2);
    EXPECT_EQ(carried.routes.size(), 2) << "the start carries both games";
    EXPECT_EQ(model->gameRoutes(), carried) << "the routes were announced";

    // A short pass under way, then the start: the start waits for a full one.
    std::function<void()> held;
    model.reset();
    BoosterModel::Services s = services();
    s.background = [&](std::function<void()> work) { held = std::move(work); };
    model = std::make_unique<BoosterModel>(conn, std::move(s));
    // With this pass out of the way, work held later can only come from the tick below or from the
    // start.
    std::exchange(held, nullptr)();  // the start's own pass
    settle();
    time->advance(61);
    // After 61 s the look is too old for a start but far from the 300 s at which a pass turns full
    // by itself, so this one just scans the running programs.
    model->tick(false);
    ASSERT_TRUE(held);
    bool done = false;
    // The coroutine begins to run as soon as it is called, so the start is already waiting while
    // the short pass is still held.
    auto waiting = routesThenMark(*model, done);
    const int before = detections;
    std::exchange(held, nullptr)();
    settle();
    EXPECT_EQ(detections, before) << "the short pass did not look";
    EXPECT_FALSE(done);
    ASSERT_TRUE(held) << "a full pass follows";
    std::exchange(held, nullptr)();
    settle();
    EXPECT_EQ(detections, before + 1);
    EXPECT_TRUE(done);
    quelt::test::run(std::move(waiting));
}

// With no catalogue a start waits for nothing.
TEST_F(BoosterRoutes, NoCatalogueNoWait) {
    make();
    EXPECT_FALSE(model->detectionStaleForStart());
    quelt::test::run(model->routesForStart());
    EXPECT_EQ(detections, 0);
}

// Detection reads the launchers' files: whatever asks for routes, it runs
// on the model's worker, never on the GUI thread.
TEST_F(BoosterRoutes, DetectionNeverRunsOnTheGuiThread) {
    onWithGames();
    setCatalog({catalogGame("cs", {"cs2"})});
    installed = {installedGame("cs", {"/g/cs/"})};
    QMutex mutex;
    QList<QThread*> threads;
    BoosterModel::Services s = services();
    s.background = nullptr;  // the model's own worker
    s.detect = [&](const QList<quelt::ServerProfile::Game>&) {
        // The function is called from the worker's thread, so the list is guarded; the test reads
        // it only after draining.
        const QMutexLocker lock(&mutex);
        threads.append(QThread::currentThread());
        return installed;
    };
    model = std::make_unique<BoosterModel>(conn, std::move(s));
    const auto drain = [] {
        // The order matters: first the worker finishes, then settle brings its result to the GUI
        // thread. The other way round the result could still be on its way when the test goes on.
        QThreadPool::globalInstance()->waitForDone();
        settle();
    };
    drain();
    // The choice changes the routes without a look of its own, which is why two detections are
    // counted below and not three.
    model->setRegion("cs", "eu");
    drain();
    model->tick(true);
    drain();
    ASSERT_EQ(threads.size(), 2) << "the start's pass and the forced one";
    for (QThread* t : threads) EXPECT_NE(t, QCoreApplication::instance()->thread());
    // The chosen region puts the program name into the route, ahead of the folder the detection
    // found.
    EXPECT_EQ(model->gameRoutes(),
              (GameRoutes{{quelt::GameRoute{{"cs2", "/g/cs/"}, "eu"}}, false}));
}

TEST_F(BoosterRoutes, BoardFollowsTheConnection) {
    onWithGames();
    setCatalog({catalogGame("cs")});
    conn.entrances_ = {entrance("e1", "🇩🇪 Германия", "de"), entrance("g1", "Игры", "nl")};
    conn.balancerPicks_ = {{"games", "g1"}, {"games-eu", ""}, {"games-asia", "missing"}};
    conn.pings_ = {{"g1", 33}};
    conn.since_ = time->now();
    make();
    quelt::BoosterBoard board;
    model->fill(board);
    // Here auto and eu rest on the balancers games and games-eu. The region ru needs none, because
    // it means direct routing; whether a game may use it is decided per game.
    EXPECT_EQ(board.regionsAvailable, (QSet<QString>{"auto", "ru", "eu"}));
    ASSERT_EQ(board.regionPicks.keys(), QStringList{"auto"})
        << "an empty pick or an unknown entrance gives no entry";
    EXPECT_EQ(board.regionPicks["auto"].nodeKey, "nl");
    EXPECT_EQ(board.regionPicks["auto"].ms, 33);
    EXPECT_TRUE(board.connOn);
    EXPECT_EQ(board.connSince, conn.since_);

    conn.phase_ = Phase::noSetup;
    conn.gamesRoute_.reset();
    // The same board is filled a second time, so fill has to remove what it wrote before: the
    // start time and the picks of the connection are still set, yet neither may remain on the
    // board.
    model->fill(board);
    EXPECT_EQ(board.server, std::nullopt);
    EXPECT_TRUE(board.regionPicks.isEmpty());
    EXPECT_EQ(board.connSince, std::nullopt);
    EXPECT_FALSE(board.gamesOn) << "no games route, no games routing";
}
