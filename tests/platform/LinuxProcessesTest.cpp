/*
 * Checks how games are started and running programs listed, mostly with real processes. A launch
 * is first turned into a command, which may be refused at once with nothing started. Once a start
 * is made, its verdict comes later through a callback, when the process ends, so the tests wait
 * for it before they look at the failure. Small shell scripts in temporary folders play the games
 * and launchers, and the file name of a script matters, because launchers are known by it and
 * failures report it.
 */
#include "LinuxProcesses.h"

#include "TestSupport.h"
#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

using namespace vesk::platform;
using Launch = quelt::FoundGame::Launch;
using Kind = LaunchFailure::Kind;
using quelt::test::waitFor;

namespace {

struct Spawned {
    QString program;
    QStringList arguments;
    QString folder;
};

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text,
                  bool executable) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    // Linux refuses to execute a file that is still open for writing, so it is closed before any
    // test starts it.
    f.close();
    f.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                : QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// A start through the real launcher and its verdict, once it came.
struct Outcome {
    // The immediate answer: who was started, or why nothing was.
    std::expected<Launcher, LaunchFailure> handed;
    bool answered = false;
    // Empty both before the verdict and after a good one; only answered tells the two apart.
    std::optional<LaunchFailure> failure;
};
// The callback shares ownership of the outcome, so a verdict that comes after a test has given up
// still has somewhere to write. The LinuxProcesses object is a temporary and is gone when this
// returns, so the verdict must not depend on it.
std::shared_ptr<Outcome> startGame(const Launch& launch) {
    auto outcome = std::make_shared<Outcome>();
    outcome->handed = LinuxProcesses().start(launch, [outcome](std::optional<LaunchFailure> f) {
        EXPECT_FALSE(outcome->answered) << "one verdict";
        outcome->answered = true;
        outcome->failure = std::move(f);
    });
    return outcome;
}

}  // namespace

TEST(LinuxProcesses, ListsAProgramTheTestStarted) {
    QProcess sleeper;
    sleeper.start("/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper.waitForStarted());
    // Taken before the kill, while sleep is sure to be in the process tree.
    const QStringList running = LinuxProcesses().running();
    sleeper.kill();
    sleeper.waitForFinished();
    // The listed paths have their links resolved, so /bin/sleep has to be resolved too: on many
    // systems /bin is itself a link.
    EXPECT_TRUE(running.contains(QFileInfo("/bin/sleep").canonicalFilePath()))
        << running.join('\n').toStdString();
    // Another user's processes hide their paths: never an empty or cut text.
    for (const QString& path : running) EXPECT_TRUE(path.startsWith('/')) << path.toStdString();
}

TEST(LinuxProcesses, AMissingProcessTreeGivesNothing) {
    // The root of the process tree is a parameter; one that cannot be read gives an empty list,
    // not an error.
    EXPECT_TRUE(LinuxProcesses("/nonexistent-proc").running().isEmpty());
}

TEST(LinuxProcesses, RefusedLaunchesStartNothing) {
    QTemporaryDir dir;
    const QString plain = writeFile(dir, "plain", "data", false);
    const QString link =
        writeFile(dir, "link.desktop", "[Desktop Entry]\nType=Link\nURL=https://x\n", false);
    const QString unbalanced = writeFile(
        dir, "bad.desktop", "[Desktop Entry]\nType=Application\nExec=\"/bin/true\n", false);
    // A path with a slash that is not absolute is refused, unlike a bare name such as sleep in the
    // next test, which is looked up.
    const QString relative =
        writeFile(dir, "rel.desktop", "[Desktop Entry]\nType=Application\nExec=bin/true\n", false);
    const QString missingProgram = writeFile(
        dir, "gone.desktop", "[Desktop Entry]\nType=Application\nExec=/nonexistent/game\n", false);
    const QString hidden =
        writeFile(dir, "hidden.desktop",
                  "[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden=true\n", false);

    // A failure holds its kind, the program's file name and a code. Missing programs are named
    // without their folder, so /nonexistent/flatpak gives flatpak, and an entry whose program is
    // gone names that program, not the entry. Launches refused for their form name nothing.
    const struct {
        const char* name;
        Launch launch;
        LaunchFailure failure;
    } cases[] = {
        {"empty url", Launch::url(""), {Kind::unknown, "", 0}},
        {"no scheme", Launch::url("rungameid/570"), {Kind::unknown, "", 0}},
        {"a local file", Launch::url("file:///bin/sh"), {Kind::unknown, "", 0}},
        {"a blank inside", Launch::url("steam://rungameid/570 --x"), {Kind::unknown, "", 0}},
        {"user info", Launch::url("steam://me:pw@rungameid/570"), {Kind::unknown, "", 0}},
        {"relative program", Launch::program("true", {}), {Kind::missing, "true", 0}},
        {"missing program",
         Launch::program("/nonexistent/flatpak", {"run"}),
         {Kind::missing, "flatpak", 0}},
        {"not executable", Launch::program(plain, {}), {Kind::missing, "plain", 0}},
        {"a folder as program",
         Launch::program(dir.path(), {}),
         {Kind::missing, QFileInfo(dir.path()).fileName(), 0}},
        {"missing app", Launch::app("/nonexistent/Game", {}), {Kind::missing, "Game", 0}},
        {"a folder as app",
         Launch::app(dir.path(), {}),
         {Kind::missing, QFileInfo(dir.path()).fileName(), 0}},
        {"a link entry", Launch::app(link, {}), {Kind::unknown, "", 0}},
        {"unbalanced quote", Launch::app(unbalanced, {}), {Kind::unknown, "", 0}},
        {"relative program in entry", Launch::app(relative, {}), {Kind::unknown, "", 0}},
        {"entry's program missing", Launch::app(missingProgram, {}), {Kind::missing, "game", 0}},
        {"hidden entry", Launch::app(hidden, {}), {Kind::unknown, "", 0}},
        {"plain file as app", Launch::app(plain, {}), {Kind::missing, "plain", 0}},
    };
    for (const auto& c : cases) {
        int spawned = 0;
        // The spawning function is replaced by one that only counts, so a launch that slips
        // through is noticed without running anything.
        LinuxProcesses processes("/proc",
                                 [&](const LinuxProcesses::Command&,
                                     Processes::Verdict) -> std::expected<void, LaunchFailure> {
                                     ++spawned;
                                     return {};
                                 });
        // A refusal is told by the return value alone; a verdict on top of it would report the
        // same start twice.
        const auto started = processes.start(c.launch, [](auto) { ADD_FAILURE() << "a verdict"; });
        // Has to stop the test here, since error() may not be called on a result that holds a
        // value.
        ASSERT_FALSE(started) << c.name;
        EXPECT_EQ(started.error(), c.failure) << c.name;
        EXPECT_EQ(spawned, 0) << c.name;
    }
}

TEST(LinuxProcesses, WhatRunsForEachLaunch) {
    QTemporaryDir dir;
    const QString game = writeFile(dir, "game.x86_64", "#!/bin/sh\n", true);
    // Two layers of escapes are undone in turn. The file holds "a \\"b\\"", the entry's string
    // rules turn that into "a \"b\"", and the command line's quoting then gives a "b".
    const QString entry =
        writeFile(dir, "game.desktop",
                  "[Desktop Entry]\nType=Application\nName=Игра\n"
                  "Exec=\"" +
                      game.toUtf8() + "\" --fullscreen %U \"a \\\\\"b\\\\\"\" 100%%\n",
                  false);
    const QString withPath = writeFile(
        dir, "path.desktop", "[Desktop Entry]\nType=Application\nExec=sleep 1\nPath=/tmp\n", false);

    auto c = LinuxProcesses::command(Launch::program(game, {"--exec=launch x"}));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->arguments, QStringList{"--exec=launch x"}) << "one argument, never split";
    // Without a Path key the program runs in its own folder; the entry with Path=/tmp below
    // overrides that.
    EXPECT_EQ(c->workingFolder, dir.path());

    c = LinuxProcesses::command(Launch::app(entry, {"--extra"}));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->program, game);
    // %U leaves no word behind, 100%% becomes 100%, and the launch's own arguments follow those of
    // the entry.
    EXPECT_EQ(c->arguments, (QStringList{"--fullscreen", "a \"b\"", "100%", "--extra"}));

    c = LinuxProcesses::command(Launch::app(withPath, {}));
    ASSERT_TRUE(c);
    // The bare name is looked up in the search path, and the folder differs between systems, so
    // only the end is compared.
    EXPECT_TRUE(c->program.endsWith("/sleep"));
    EXPECT_EQ(c->workingFolder, "/tmp");

    c = LinuxProcesses::command(Launch::app(game, {}));
    ASSERT_TRUE(c) << "an executable file is an application too";
    EXPECT_EQ(c->program, game);

    c = LinuxProcesses::command(Launch::url("steam://rungameid/570"));
    // A machine without a URL opener gives no command, which is not a failure of this test.
    if (c) {
        EXPECT_EQ(c->arguments.last(), "steam://rungameid/570");
    }
}

// Which programs hand the game over to another and which are the game (or
// stay with it): the desktop's URL opener and flatpak, named directly or by
// a desktop entry, hand it over; a game's own program, and Steam, are the
// game's start. A start made answers it.
TEST(LinuxProcesses, LaunchersThatHandTheGameOverAreKnown) {
    QTemporaryDir dir;
    const QString game = writeFile(dir, "game.x86_64", "#!/bin/sh\nexit 0\n", true);
    // The three scripts have the same text and lie in the same folder, so only the file name can
    // tell a launcher from a game.
    const QString flatpak = writeFile(dir, "flatpak", "#!/bin/sh\nexit 0\n", true);
    const QString steam = writeFile(dir, "steam", "#!/bin/sh\nexit 0\n", true);
    const QString flatpakEntry = writeFile(
        dir, "org.example.Game.desktop",
        "[Desktop Entry]\nType=Application\nExec=" + flatpak.toUtf8() + " run org.example.Game\n",
        false);
    const QString steamEntry =
        writeFile(dir, "steam.desktop",
                  "[Desktop Entry]\nType=Application\nExec=" + steam.toUtf8() + " %U\n", false);
    const struct {
        const char* name;
        Launch launch;
        Launcher launcher;
    } cases[] = {
        {"a game's program", Launch::program(game, {}), Launcher::game},
        {"a game as an application", Launch::app(game, {}), Launcher::game},
        {"flatpak run", Launch::program(flatpak, {"run", "org.example.Game"}), Launcher::handsOver},
        {"a flatpak application's entry", Launch::app(flatpakEntry, {}), Launcher::handsOver},
        {"Steam's entry", Launch::app(steamEntry, {"steam://rungameid/570"}), Launcher::game},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto command = LinuxProcesses::command(c.launch);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->launcher, c.launcher);
        // The command is only a plan; the real start has to report the same launcher.
        const auto outcome = startGame(c.launch);
        ASSERT_TRUE(outcome->handed);
        EXPECT_EQ(*outcome->handed, c.launcher);
        // Waiting for the verdict lets each script end before the next row and before the
        // temporary folder is deleted.
        ASSERT_TRUE(waitFor([&] { return outcome->answered; }, 30000));
    }
    // A URL goes to the desktop's opener, where this machine has one.
    if (const auto url = LinuxProcesses::command(Launch::url("steam://rungameid/570"))) {
        EXPECT_EQ(url->launcher, Launcher::handsOver);
    }
}

TEST(LinuxProcesses, AProgramThatExitsAtOnceWellStarted) {
    const auto outcome = startGame(Launch::program("/bin/true", {}));
    ASSERT_TRUE(outcome->handed);
    ASSERT_TRUE(waitFor([&] { return outcome->answered; }, 30000));
    // Exit status 0 leaves the failure empty. The wait above is what shows that a verdict came at
    // all, because an unanswered outcome looks the same here.
    EXPECT_EQ(outcome->failure, std::nullopt);
}

// A Flatpak game whose flatpak answers that the application is not
// installed, and one whose launcher is ended by a signal: the start was
// made, and the verdict says how the launcher failed. It comes from the
// launcher's end, however long the launcher takes: one that answers only
// after seconds on a busy machine has failed all the same.
TEST(LinuxProcesses, ALauncherThatEndsWithAnErrorFailed) {
    QTemporaryDir dir;
    const QString flatpak = writeFile(
        dir, "flatpak",
        "#!/bin/sh\necho 'error: app/com.valvesoftware.Steam/x86_64/stable not installed' >&2\n"
        "exit 1\n",
        true);
    // $$ is the shell's own process id, so the script ends itself by a signal and has no exit
    // status to report.
    const QString crashing = writeFile(dir, "launcher", "#!/bin/sh\nkill -SEGV $$\n", true);
    // Both scripts must be called flatpak, because the verdict names the program, so the slow one
    // needs a folder of its own.
    QTemporaryDir slowDir;
    const QString slow = writeFile(slowDir, "flatpak", "#!/bin/sh\nsleep 3\nexit 4\n", true);
    // The number in a failure depends on its kind: the exit status for exited, the signal for
    // crashed.
    const struct {
        const char* name;
        Launch launch;
        LaunchFailure failure;
    } cases[] = {
        {"not installed",
         Launch::program(flatpak, {"run", "com.valvesoftware.Steam", "steam://rungameid/570"}),
         {Kind::exited, "flatpak", 1}},
        {"refused after three seconds",
         Launch::program(slow, {"run", "org.example.Game"}),
         {Kind::exited, "flatpak", 4}},
        {"ended by a signal", Launch::program(crashing, {}), {Kind::crashed, "launcher", SIGSEGV}},
    };
    for (const auto& c : cases) {
        const auto outcome = startGame(c.launch);
        ASSERT_TRUE(outcome->handed) << c.name;
        ASSERT_TRUE(waitFor([&] { return outcome->answered; }, 30000)) << c.name;
        EXPECT_EQ(outcome->failure, c.failure) << c.name;
    }
}

// flatpak gone while Vesk runs: nothing starts, and the start says what is
// missing at once.
TEST(LinuxProcesses, ALauncherGoneSinceTheScanFailsAtOnce) {
    QTemporaryDir dir;
    const QString flatpak = writeFile(dir, "flatpak", "#!/bin/sh\nexit 0\n", true);
    // Written and then removed, so the path is one that a scan could have found earlier.
    ASSERT_TRUE(QFile::remove(flatpak));
    const auto outcome = startGame(Launch::program(flatpak, {"run", "com.valvesoftware.Steam"}));
    ASSERT_FALSE(outcome->handed);
    EXPECT_EQ(outcome->handed.error(), (LaunchFailure{Kind::missing, "flatpak", 0}));
    // The condition never holds, so this just spends 50 ms in which a wrong late verdict could
    // still arrive.
    waitFor([] { return false; }, 50);
    EXPECT_FALSE(outcome->answered);
}

// A game that runs: its start is not answered while it runs (nothing but
// its end tells a game from a launcher that is still to refuse); it runs in
// a session of its own with its output sent nowhere, and it is reaped when
// it ends (no zombie is left while Vesk runs).
TEST(LinuxProcesses, AGameThatRunsIsAnsweredWhenItEndsAndReaped) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    // The shell writes its own process id and exec then puts sleep in its place under the same id.
    // Without exec the SIGTERM below would end only the shell and leave sleep running.
    const QString game =
        writeFile(dir, "game.x86_64",
                  "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n", true);
    const auto outcome = startGame(Launch::program(game, {}));
    ASSERT_TRUE(outcome->handed);
    pid_t pid = 0;
    // The file may not exist yet or may still be empty. Empty text reads as 0, which keeps the
    // wait going, so no call below gets a process id of 0, which would mean the test itself or,
    // for kill, its whole group.
    ASSERT_TRUE(waitFor(
        [&] {
            QFile f(pidFile);
            if (f.open(QIODevice::ReadOnly)) pid = pid_t(f.readAll().trimmed().toInt());
            return pid > 0;
        },
        30000));
    EXPECT_FALSE(outcome->answered) << "answered while the game runs";
    // Only the leader of a session has a session id equal to its own process id.
    EXPECT_EQ(::getsid(pid), pid) << "a session of its own";
    EXPECT_NE(::getsid(pid), ::getsid(0));
    // The links under /proc/<pid>/fd show where standard output (1) and standard error (2) really
    // lead.
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/1").arg(pid)), "/dev/null");
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/2").arg(pid)), "/dev/null");
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // A process that has ended but was not reaped keeps its folder in /proc, so the folder's
    // disappearance proves the reaping and not just the end.
    EXPECT_TRUE(
        waitFor([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }, 30000))
        << "the ended game is reaped";
    ASSERT_TRUE(waitFor([&] { return outcome->answered; }, 30000));
    // An end by any signal counts as crashed, even a polite SIGTERM. The name is that of the
    // launched file, although sleep had taken its place by then.
    EXPECT_EQ(outcome->failure, (LaunchFailure{Kind::crashed, "game.x86_64", SIGTERM}));
}
