// Play, boost and the user's own games.
#include "BoosterFixture.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace vesk;
using namespace vesk::test;
using Phase = BoosterConnection::Phase;

using quelt::test::makeProgram;

class BoosterPlay : public BoosterFixture {
protected:
    void SetUp() override {
        setCatalog({catalogGame("cs", {"cs2"}), catalogGame("dota")});
        installed = {installedGame("cs", {"/g/cs/"})};
        conn.gamesRoute_ = quelt::XrayConfig::GamesRoute{"games", {"b"}, std::nullopt};
    }
    int started() const { return int(processes->started().size()); }
};

TEST_F(BoosterPlay, BoostByPhase) {
    struct Case {
        const char* name;
        Phase phase;
        bool route;
        bool gamesOn;
        int connects;
        bool switchesGamesOn;
        bool startsAtOnce;
    };
    const Case cases[] = {
        {"off", Phase::off, true, true, 1, false, false},
        {"failed", Phase::failed, true, true, 1, false, false},
        {"off, routing off", Phase::off, true, false, 1, true, false},
        {"on, routing on", Phase::on, true, true, 0, false, true},
        {"on, routing off", Phase::on, true, false, 0, true, false},
        {"on, no route", Phase::on, false, false, 0, false, true},
        {"starting", Phase::starting, true, true, 0, false, true},
        {"approving", Phase::approving, true, true, 0, false, true},
        {"no setup", Phase::noSetup, true, true, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processes = std::make_shared<platform::ScriptedProcesses>();
        conn.connects = 0;
        conn.gamesSet.clear();
        conn.phase_ = c.phase;
        conn.since_ = c.phase == Phase::on ? std::optional(time->now()) : std::nullopt;
        conn.gamesOn_ = c.gamesOn;
        if (!c.route)
            conn.gamesRoute_.reset();
        else
            conn.gamesRoute_ = quelt::XrayConfig::GamesRoute{"games", {"b"}, std::nullopt};
        make();
        EXPECT_TRUE(model->boost("cs"));
        EXPECT_EQ(conn.connects, c.connects);
        EXPECT_EQ(conn.gamesSet, c.switchesGamesOn ? QList<bool>{true} : QList<bool>{});
        EXPECT_EQ(started(), c.startsAtOnce ? 1 : 0);
        time->advance(26);
        EXPECT_EQ(started(), 1) << "a wait ends in time and starts the game anyway";
    }
}

TEST_F(BoosterPlay, BoostOfAGameThatIsNotHereDoesNothing) {
    conn.phase_ = Phase::off;
    make();
    EXPECT_FALSE(model->boost("dota")) << "in the catalogue, not installed";
    EXPECT_FALSE(model->boost(""));
    EXPECT_EQ(conn.connects, 0);
    EXPECT_TRUE(conn.gamesSet.isEmpty());
}

TEST_F(BoosterPlay, TheWaitEndsOnANewConnectionOrAFailure) {
    struct Case {
        const char* name;
        std::function<void(ScriptedConnection&, const QDateTime&)> change;
        bool ends;
    };
    const Case cases[] = {
        {"on with a new start",
         [](auto& c, auto& now) {
             c.phase_ = Phase::on;
             c.since_ = now;
         },
         true},
        {"failed", [](auto& c, auto&) { c.phase_ = Phase::failed; }, true},
        {"no setup", [](auto& c, auto&) { c.phase_ = Phase::noSetup; }, true},
        {"on with the old start", [](auto& c, auto&) { c.phase_ = Phase::on; }, false},
        {"starting", [](auto& c, auto&) { c.phase_ = Phase::starting; }, false},
        {"approving", [](auto& c, auto&) { c.phase_ = Phase::approving; }, false},
        {"off", [](auto& c, auto&) { c.phase_ = Phase::off; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processes = std::make_shared<platform::ScriptedProcesses>();
        conn.phase_ = Phase::on;
        conn.gamesOn_ = false;  // the boost switches routing on and waits
        conn.since_ = time->now();
        make();
        ASSERT_TRUE(model->boost("cs"));
        time->advance(1);
        c.change(conn, time->now());
        conn.announce();
        time->advance(0.3);
        EXPECT_EQ(started(), c.ends ? 1 : 0);
        time->advance(24.0);
        EXPECT_EQ(started(), 1);
    }
}

// The first boost connects and the connection waits for the user's
// approval: the booster says where it is given and shows it, once. The wait
// keeps its 25 s from the press: approved in time the game starts through
// its route; still unapproved at the end it starts anyway and says why.
TEST_F(BoosterPlay, AWaitSeeingTheApprovalSaysWhereAndEndsInTime) {
    for (const bool approved : {true, false}) {
        SCOPED_TRACE(approved ? "approved in time" : "never approved");
        processes = std::make_shared<platform::ScriptedProcesses>();
        conn.phase_ = Phase::off;
        conn.since_.reset();
        conn.connects = 0;
        make();
        int shown = 0;
        model->showApproval = [&] { ++shown; };
        ASSERT_TRUE(model->boost("cs"));
        EXPECT_EQ(conn.connects, 1);
        conn.phase_ = Phase::approving;
        conn.announce();
        time->advance(0.2);
        EXPECT_EQ(shown, 1);
        ASSERT_TRUE(model->notice().has_value());
        EXPECT_EQ(model->notice()->kind, BoosterModel::Notice::Kind::approval);
        EXPECT_EQ(model->notice()->id, "cs");
        EXPECT_EQ(model->notice()->text,
                  "Чтобы ускорить «CS», разреши подключение: в меню Vesk у значка на панели нажми "
                  "«Открыть окно установки». Игра запустится через игровой сервер сразу после "
                  "этого.");
        time->advance(19.8);  // 20 s after the press
        EXPECT_EQ(started(), 0) << "the wait is not over";
        EXPECT_EQ(shown, 1) << "shown once";
        if (approved) {
            conn.phase_ = Phase::starting;
            conn.announce();
            time->advance(1);
            EXPECT_EQ(started(), 0);
            EXPECT_FALSE(model->notice().has_value()) << "the hint goes with the approval";
            conn.phase_ = Phase::on;
            conn.since_ = time->now();
            conn.announce();
            time->advance(0.3);
            EXPECT_EQ(started(), 1);
            time->advance(60);
            EXPECT_EQ(started(), 1);
            EXPECT_EQ(model->lastID(), "cs");
            EXPECT_FALSE(model->notice().has_value()) << "started through its route";
        } else {
            time->advance(4.9);  // 24.9 s after the press
            EXPECT_EQ(started(), 0);
            time->advance(0.4);  // 25.3 s: the wait is bounded by 25 s
            EXPECT_EQ(started(), 1);
            ASSERT_TRUE(model->notice().has_value());
            EXPECT_EQ(model->notice()->kind, BoosterModel::Notice::Kind::unboosted);
            EXPECT_EQ(model->notice()->text,
                      "«CS» запущена без ускорения: подключение ещё не разрешено.");
            time->advance(60);
            EXPECT_EQ(started(), 1);
        }
    }
}

// A boost pressed while the approval is already awaited cannot go through
// the route: the game starts at once, says it runs without the boost, and
// the user is shown where the connection is approved.
TEST_F(BoosterPlay, ABoostWhileTheApprovalIsOpenStartsAtOnceAndSaysSo) {
    conn.phase_ = Phase::approving;
    make();
    int shown = 0;
    model->showApproval = [&] { ++shown; };
    ASSERT_TRUE(model->boost("cs"));
    settle();
    EXPECT_EQ(started(), 1);
    EXPECT_EQ(conn.connects, 0);
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(model->notice().has_value());
    EXPECT_EQ(model->notice()->kind, BoosterModel::Notice::Kind::unboosted);
    EXPECT_EQ(model->notice()->id, "cs");
    EXPECT_EQ(model->notice()->text, "«CS» запущена без ускорения: подключение ещё не разрешено.");
    EXPECT_EQ(model->notice()->brief, "запущена без ускорения");
    EXPECT_EQ(model->lastID(), "cs");
    // Approved later: nothing waits, so nothing starts again.
    conn.phase_ = Phase::on;
    conn.since_ = time->now();
    conn.announce();
    time->advance(30);
    EXPECT_EQ(started(), 1);
}

// A wait that ends without the route starts the game, and says that it
// goes without the boost and why; the next action takes the words away.
TEST_F(BoosterPlay, AGameStartedWithoutItsRouteSaysSo) {
    const struct {
        const char* name;
        // The phases the connection goes through after the boost's connect,
        // a second apart.
        QList<Phase> phases;
        const char* text;
    } cases[] = {
        {"approval stopped",
         {Phase::approving, Phase::off},
         "«CS» запущена без ускорения: подключение не разрешено."},
        {"still unapproved",
         {Phase::approving},
         "«CS» запущена без ускорения: подключение ещё не разрешено."},
        {"failed", {Phase::failed}, "«CS» запущена без ускорения: Vesk не подключился."},
        {"not up in time", {}, "«CS» запущена без ускорения: подключение не поднялось вовремя."},
        {"approved, not up in time",
         {Phase::approving, Phase::starting},
         "«CS» запущена без ускорения: подключение не поднялось вовремя."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        processes = std::make_shared<platform::ScriptedProcesses>();
        conn.phase_ = Phase::off;
        conn.since_.reset();
        make();
        ASSERT_TRUE(model->boost("cs"));
        for (const Phase phase : c.phases) {
            time->advance(1);
            conn.phase_ = phase;
            conn.announce();
        }
        time->advance(30);
        ASSERT_EQ(started(), 1);
        ASSERT_TRUE(model->notice().has_value());
        EXPECT_EQ(model->notice()->kind, BoosterModel::Notice::Kind::unboosted);
        EXPECT_EQ(model->notice()->text, c.text);
        EXPECT_EQ(model->notice()->brief, "запущена без ускорения");
        model->dismissNotices();
        EXPECT_FALSE(model->notice().has_value());
    }
}

// A wait that saw the approval stopped keeps its 25 s from the press: the
// connection may still come up in that time (the user connects again), and
// the game starts through its route then; still off at the end, the game
// starts anyway and says the connection was not approved.
TEST_F(BoosterPlay, AWaitThatSawTheApprovalStoppedKeepsItsTime) {
    for (const bool connectedAgain : {false, true}) {
        SCOPED_TRACE(connectedAgain ? "connected again in time" : "stays off");
        processes = std::make_shared<platform::ScriptedProcesses>();
        conn.phase_ = Phase::off;
        conn.since_.reset();
        make();
        ASSERT_TRUE(model->boost("cs"));
        time->advance(1);
        conn.phase_ = Phase::approving;
        conn.announce();
        time->advance(1);
        conn.phase_ = Phase::off;  // stopped at the orb, or refused
        conn.announce();
        time->advance(0.3);
        EXPECT_EQ(started(), 0) << "off does not end the wait";
        if (connectedAgain) {
            time->advance(10);
            conn.phase_ = Phase::on;
            conn.since_ = time->now();
            conn.announce();
            time->advance(0.3);
            EXPECT_EQ(started(), 1);
            EXPECT_FALSE(model->notice().has_value()) << "started through its route";
            continue;
        }
        time->advance(22.6);  // 24.9 s after the press
        EXPECT_EQ(started(), 0);
        time->advance(0.4);  // 25.3 s
        EXPECT_EQ(started(), 1);
        ASSERT_TRUE(model->notice().has_value());
        EXPECT_EQ(model->notice()->text, "«CS» запущена без ускорения: подключение не разрешено.");
    }
}

// What the page says of an approval still awaited goes once it is given:
// after the approval and the connect the game runs on, and nothing says the
// connection is not approved yet.
TEST_F(BoosterPlay, TheNoticeOfAnAwaitedApprovalGoesWithTheApproval) {
    for (const bool pressedWhileApproving : {true, false}) {
        SCOPED_TRACE(pressedWhileApproving ? "pressed while approving" : "the wait timed out");
        processes = std::make_shared<platform::ScriptedProcesses>();
        conn.phase_ = pressedWhileApproving ? Phase::approving : Phase::off;
        conn.since_.reset();
        make();
        ASSERT_TRUE(model->boost("cs"));
        if (!pressedWhileApproving) {
            time->advance(1);
            conn.phase_ = Phase::approving;
            conn.announce();
            time->advance(25);
        }
        settle();
        ASSERT_EQ(started(), 1);
        ASSERT_TRUE(model->notice().has_value());
        EXPECT_EQ(model->notice()->text,
                  "«CS» запущена без ускорения: подключение ещё не разрешено.");
        conn.phase_ = Phase::starting;
        conn.announce();
        settle();
        EXPECT_FALSE(model->notice().has_value()) << "approved";
        conn.phase_ = Phase::on;
        conn.since_ = time->now();
        conn.announce();
        time->advance(1);
        EXPECT_FALSE(model->notice().has_value()) << "connected";
        EXPECT_EQ(started(), 1);
        conn.phase_ = Phase::approving;  // a later approval asked for
        conn.announce();
        settle();
        EXPECT_FALSE(model->notice().has_value()) << "the old notice does not come back";
    }
}

// A connection that comes up more than 3 s after the game started cut the
// game's open connections: the board says so whether it is the
// connection's first coming up (the game ran before the approval was
// given) or a reconnect, and says nothing of it at 3 s exactly.
TEST_F(BoosterPlay, TheBoardSaysAConnectionComeUpDuringPlayCutTheGame) {
    const char* restartNote = "связь переподключилась — перезапусти игру, если висит";
    const char* restartHero =
        "Связь переподключилась, когда игра уже шла. Если она зависла — перезапусти её.";
    const struct {
        const char* name;
        bool firstConnection;
        int afterMs;  // after the game was seen starting
        bool cut;
    } cases[] = {
        {"first connection at 3.0 s", true, 3000, false},
        {"first connection at 3.001 s", true, 3001, true},
        {"reconnect at 3.0 s", false, 3000, false},
        {"reconnect at 3.001 s", false, 3001, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        processes = std::make_shared<platform::ScriptedProcesses>();
        conn.gamesOn_ = true;
        conn.gamesVia_ = quelt::ServerProfile::Entrance{};
        conn.gamesVia_->id = "g1";
        conn.gamesVia_->tag = "nl";
        conn.gamesVia_->node = "nl";
        conn.pings_ = {{"g1", 42}};
        if (c.firstConnection) {
            conn.phase_ = Phase::approving;
            conn.since_.reset();
        } else {
            conn.phase_ = Phase::on;
            conn.since_ = time->now().addSecs(-600);
        }
        processes->setRunning({"/g/cs/cs2"});
        make();
        ASSERT_EQ(model->playing(), "cs");
        const QDateTime startedAt = *model->runAt();
        if (!c.firstConnection) {
            conn.phase_ = Phase::starting;
            conn.since_.reset();
            conn.announce();
            settle();
        }
        conn.phase_ = Phase::on;
        conn.since_ = startedAt.addMSecs(c.afterMs);
        conn.announce();
        settle();
        ASSERT_TRUE(model->lastGame().has_value());
        EXPECT_EQ(model->lastGame()->note, c.cut ? restartNote : "ускоряется · 42 мс");
        model->fill(model->board());
        EXPECT_EQ(model->board().view().hero.text,
                  c.cut ? std::optional<QString>(restartHero) : std::nullopt);
    }
}

// «Играть» while a boost of the same game waits: the game starts now, and
// the wait starts nothing more when the connection comes up.
TEST_F(BoosterPlay, APlayEndsTheBoostThatWaits) {
    conn.phase_ = Phase::off;
    make();
    ASSERT_TRUE(model->boost("cs"));
    time->advance(1);
    ASSERT_TRUE(model->play("cs"));
    EXPECT_EQ(started(), 1);
    EXPECT_FALSE(model->notice().has_value()) << "no hint for a game that was started";
    conn.phase_ = Phase::on;
    conn.since_ = time->now();
    conn.announce();
    time->advance(30);
    EXPECT_EQ(started(), 1);
}

// A launcher that refuses the game: the user is told in Russian, beside the
// game, and nothing is recorded as played; the next good start records it
// and takes the words away.
TEST_F(BoosterPlay, ALauncherThatFailsIsToldAndNothingIsPlayed) {
    using platform::LaunchFailure;
    using Kind = LaunchFailure::Kind;
    const struct {
        const char* name;
        bool handed;
        std::optional<LaunchFailure> verdict;
        const char* text;
        const char* brief;
    } cases[] = {
        {"flatpak says not installed", true, LaunchFailure{Kind::exited, "flatpak", 1},
         "«CS» не запустилась: программа «flatpak» ответила ошибкой (код 1).",
         "не запустилась: ошибка «flatpak» (код 1)"},
        {"the launcher crashed", true, LaunchFailure{Kind::crashed, "flatpak", 11},
         "«CS» не запустилась: программа «flatpak» аварийно завершилась.",
         "не запустилась: сбой «flatpak»"},
        {"flatpak is gone", false, std::nullopt,
         "«CS» не запустилась: на компьютере нет программы «game».", "не запустилась: нет «game»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        processes = std::make_shared<platform::ScriptedProcesses>();
        processes->setStartResult(c.handed);
        processes->setVerdict(c.verdict);
        defaults->remove("booster.last");
        defaults->remove("booster.lastAt");
        make();
        const int revision = model->revision();
        EXPECT_EQ(model->play("cs"), c.handed);
        EXPECT_EQ(model->lastID(), std::nullopt);
        EXPECT_FALSE(defaults->contains("booster.last"));
        ASSERT_TRUE(model->notice().has_value());
        EXPECT_EQ(model->notice()->kind, BoosterModel::Notice::Kind::failed);
        EXPECT_EQ(model->notice()->id, "cs");
        EXPECT_EQ(model->notice()->text, c.text);
        EXPECT_EQ(model->notice()->brief, c.brief);
        EXPECT_GT(model->revision(), revision) << "the page is told";

        processes->setStartResult(true);
        processes->setVerdict(std::nullopt);
        EXPECT_TRUE(model->play("cs"));
        EXPECT_EQ(model->lastID(), "cs");
        EXPECT_FALSE(model->notice().has_value());
    }
}

// A game counts as played once its launcher did not refuse it, at the time
// it was asked to start.
TEST_F(BoosterPlay, AGameIsPlayedOnceItsLauncherKeepsIt) {
    processes->holdVerdicts(true);
    make();
    const QDateTime asked = time->now();
    ASSERT_TRUE(model->play("cs"));
    EXPECT_EQ(model->lastID(), std::nullopt);
    time->advance(2);
    ASSERT_TRUE(processes->answer(std::nullopt));
    EXPECT_EQ(model->lastID(), "cs");
    EXPECT_EQ(model->lastAt(), asked);
}

// A launcher that runs on with its game (the game's own program, a
// launcher that stays with it) never answers while the game runs: the game
// seen running is its start, and what its launcher says at its end (the
// game quit with an error an hour later) is no refusal.
TEST_F(BoosterPlay, AGameSeenRunningStartedWhateverItsLauncherSaysLater) {
    processes->holdVerdicts(true);
    make();
    const QDateTime asked = time->now();
    ASSERT_TRUE(model->play("cs"));
    EXPECT_EQ(model->lastID(), std::nullopt);
    time->advance(1);
    processes->setRunning({"/g/cs/cs2"});
    pass();
    ASSERT_EQ(model->playing(), "cs");
    EXPECT_EQ(model->lastID(), "cs");
    EXPECT_EQ(model->lastAt(), asked);
    time->advance(3600);
    processes->setRunning({});
    pass();
    ASSERT_TRUE(processes->answer(
        platform::LaunchFailure{platform::LaunchFailure::Kind::exited, "cs2", 1}));
    EXPECT_FALSE(model->notice().has_value()) << "a game that ran is not told as refused";
    EXPECT_EQ(model->lastID(), "cs");
}

TEST_F(BoosterPlay, PlayRemembersOnlyAStartedGame) {
    make();
    EXPECT_FALSE(model->play("dota")) << "not installed";
    processes->setStartResult(false);
    EXPECT_FALSE(model->play("cs"));
    EXPECT_EQ(model->lastID(), std::nullopt);
    processes->setStartResult(true);
    const int revision = model->revision();
    EXPECT_TRUE(model->play("cs"));
    EXPECT_EQ(model->lastID(), "cs");
    EXPECT_EQ(defaults->value("booster.last").toString(), "cs");
    EXPECT_EQ(model->revision(), revision + 1);
    ASSERT_EQ(processes->started().size(), 2);
    EXPECT_EQ(processes->started().last(), quelt::FoundGame::Launch::url("steam://rungameid/1"));
}

TEST_F(BoosterPlay, OwnGames) {
    QTemporaryDir apps;
    const QString game = makeProgram(apps, "Games/Quake/quake.x86_64");
    conn.phase_ = Phase::off;
    make();

    model->addCustomPath(game);
    model->addCustomPath(apps.filePath("Games/Quake/../Quake/quake.x86_64"));
    ASSERT_EQ(model->custom().size(), 1) << "the same program twice is one game";
    const auto own = model->custom().first();
    EXPECT_EQ(own.id, quelt::BoosterCustomGame::idFor(game));
    EXPECT_EQ(own.name, "quake.x86_64");
    EXPECT_EQ(model->customFolder(own.id), QFileInfo(game).absolutePath() + "/");
    EXPECT_EQ(processes->started().size(), 2) << "each choice starts the game";
    EXPECT_EQ(model->lastID(), own.id);

    // Stored and read back by a new model.
    make();
    ASSERT_EQ(model->custom().size(), 1);
    EXPECT_EQ(model->custom().first(), own);
    const QString config = QStringLiteral(R"({"routing": {"rules": [
        {"ruleTag": "quelt-games-proc", "process": ["x"], "balancerTag": "games"}],
        "balancers": [{"tag": "games", "selector": ["b"]}]}})");
    const QString folder = QFileInfo(game).absolutePath() + "/";
    const QString routed = quelt::XrayConfig::withGameRoutes(config, model->gameRoutes().routes);
    EXPECT_TRUE(routed.contains(folder) || routed.contains(QString(folder).replace("/", "\\/")))
        << routed.toStdString();

    // Its running program is the game in play.
    processes->setRunning({game});
    pass();
    EXPECT_EQ(model->playing(), own.id);

    // An icon file of the game goes with it.
    const QString icon = dir.filePath("cache/icons/" + own.id + ".png");
    QDir().mkpath(QFileInfo(icon).absolutePath());
    QFile(icon).open(QIODevice::WriteOnly);
    make();
    ASSERT_EQ(model->customIcons().value(own.id), icon);
    model->removeCustom(own.id);
    EXPECT_TRUE(model->custom().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(icon));
    EXPECT_EQ(model->lastID(), std::nullopt);
    EXPECT_FALSE(defaults->contains("booster.last"));
    EXPECT_FALSE(defaults->contains("booster.lastAt"));
    const int revision = model->revision();
    model->removeCustom(own.id);
    EXPECT_EQ(model->revision(), revision) << "removing what is not there changes nothing";
}

// The chooser has closed by then: the user is told why in one sentence.
TEST_F(BoosterPlay, OwnGamesThatWouldRouteEveryProgramAreRefused) {
    make();
    for (const char* path : {"/usr/bin/true", "/bin/sh", "/opt"}) {
        model->dismissNotices();
        const int revision = model->revision();
        model->addCustomPath(path);
        EXPECT_TRUE(model->custom().isEmpty()) << path;
        ASSERT_TRUE(model->refusal().has_value()) << path;
        EXPECT_EQ(*model->refusal(),
                  "Эту программу не добавить: она лежит в общей папке с другими программами, и "
                  "через игровой сервер пошли бы они все.");
        EXPECT_GT(model->revision(), revision) << "the page is told";
    }
    model->dismissNotices();
    for (const char* path : {"/", "/nonexistent/game"}) {
        model->addCustomPath(path);
        EXPECT_TRUE(model->custom().isEmpty()) << path;
        EXPECT_FALSE(model->refusal().has_value()) << path << ": no program to speak of";
    }
    EXPECT_TRUE(processes->started().isEmpty());

    // A program taken after a refusal clears it.
    model->addCustomPath("/usr/bin/true");
    ASSERT_TRUE(model->refusal().has_value());
    QTemporaryDir apps;
    model->addCustomPath(makeProgram(apps, "Games/Doom/doom"));
    EXPECT_EQ(model->custom().size(), 1);
    EXPECT_FALSE(model->refusal().has_value());
}

// The new program's folder goes out with the routes; the game waits for
// the connection's new start, which carries them.
TEST_F(BoosterPlay, AddingWhileRoutedWaitsForTheNewRoutes) {
    QTemporaryDir apps;
    const QString game = makeProgram(apps, "Games/Doom/doom");
    const QString folder = QFileInfo(game).absolutePath() + "/";
    conn.phase_ = Phase::on;
    conn.gamesOn_ = true;
    conn.since_ = time->now();
    make();
    model->addCustomPath(game);
    settle();
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_TRUE(announced.last().routes.contains(quelt::GameRoute{{folder}, "auto"}));
    EXPECT_FALSE(announced.last().inPlay);
    EXPECT_TRUE(processes->started().isEmpty()) << "the game waits for the new routes";
    EXPECT_EQ(conn.restartsAsked, QList{BoosterConnection::RestartCause::ownGameAdded});
    time->advance(2);
    conn.since_ = time->now();
    conn.started_ = {folder};  // the new start wrote the routes announced
    conn.announce();
    time->advance(0.3);
    EXPECT_EQ(processes->started().size(), 1);

    // Chosen again: the running start routes it, so it starts at once.
    const int before = int(announced.size());
    model->addCustomPath(game);
    EXPECT_EQ(processes->started().size(), 2);
    settle();
    EXPECT_EQ(announced.size(), before);
    EXPECT_EQ(conn.restartsAsked.size(), 1);
}

// A game added while a start had already written its document is not
// routed by that start: chosen again, it waits for one restart, and starts
// on the connection that routes it.
TEST_F(BoosterPlay, AGameTheRunningStartDoesNotRouteWaitsForOneRestart) {
    QTemporaryDir apps;
    const QString game = makeProgram(apps, "Games/Doom/doom");
    const QString folder = QFileInfo(game).absolutePath() + "/";
    conn.phase_ = Phase::starting;
    make();
    model->addCustomPath(game);
    EXPECT_EQ(processes->started().size(), 1) << "no restart while starting";
    conn.phase_ = Phase::on;
    conn.since_ = time->now();
    conn.announce();
    settle();

    model->addCustomPath(game);
    EXPECT_EQ(conn.reconnects, 1);
    EXPECT_EQ(processes->started().size(), 1) << "it waits for its route";
    time->advance(2);
    conn.since_ = time->now();
    conn.started_ = {folder};
    conn.announce();
    time->advance(0.3);
    ASSERT_EQ(processes->started().size(), 2);
    EXPECT_EQ(processes->started().last(), quelt::FoundGame::Launch::app(game, {}));

    model->addCustomPath(game);
    EXPECT_EQ(conn.reconnects, 1) << "routed now: no second restart";
    EXPECT_EQ(processes->started().size(), 3);
}

// Whether a new own game waits is the connection's answer alone: it asks
// while another game plays too, and starts the game at once on a no.
TEST_F(BoosterPlay, AddingAsksTheConnectionAndFollowsItsAnswer) {
    QTemporaryDir apps;
    conn.phase_ = Phase::on;
    conn.since_ = time->now();
    processes->setRunning({"/g/cs/cs2"});
    make();
    ASSERT_EQ(model->playing(), "cs");
    model->addCustomPath(makeProgram(apps, "Games/Doom/doom"));
    EXPECT_EQ(conn.restartsAsked, QList{BoosterConnection::RestartCause::ownGameAdded});
    EXPECT_TRUE(processes->started().isEmpty()) << "a restart was made for it";

    conn.gamesOn_ = false;  // the connection answers no
    model->addCustomPath(makeProgram(apps, "Games/Heretic/heretic"));
    EXPECT_EQ(conn.restartsAsked.size(), 2);
    EXPECT_EQ(processes->started().size(), 1) << "started at once";
}

// Removing an own game asks for no restart: its route goes at the next start.
TEST_F(BoosterPlay, RemovingAsksForNoRestart) {
    QTemporaryDir apps;
    const QString game = makeProgram(apps, "Games/Doom/doom");
    make();
    model->addCustomPath(game);
    conn.phase_ = Phase::on;
    conn.restartsAsked.clear();
    model->removeCustom(model->custom().first().id);
    settle();
    EXPECT_TRUE(conn.restartsAsked.isEmpty());
    EXPECT_FALSE(model->gameRoutes().routes.contains(
        quelt::GameRoute{{QFileInfo(game).absolutePath() + "/"}, "auto"}));
}
