#include "LinuxProcesses.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace vesk::platform;
using Launch = quelt::FoundGame::Launch;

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
    f.close();
    f.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                : QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

}  // namespace

TEST(LinuxProcesses, ListsAProgramTheTestStarted) {
    QProcess sleeper;
    sleeper.start("/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper.waitForStarted());
    const QStringList running = LinuxProcesses().running();
    sleeper.kill();
    sleeper.waitForFinished();
    EXPECT_TRUE(running.contains(QFileInfo("/bin/sleep").canonicalFilePath()))
        << running.join('\n').toStdString();
    // Another user's processes hide their paths: never an empty or cut text.
    for (const QString& path : running) EXPECT_TRUE(path.startsWith('/')) << path.toStdString();
}

TEST(LinuxProcesses, AMissingProcessTreeGivesNothing) {
    EXPECT_TRUE(LinuxProcesses("/nonexistent-proc").running().isEmpty());
}

TEST(LinuxProcesses, RefusedLaunchesStartNothing) {
    QTemporaryDir dir;
    const QString plain = writeFile(dir, "plain", "data", false);
    const QString link =
        writeFile(dir, "link.desktop", "[Desktop Entry]\nType=Link\nURL=https://x\n", false);
    const QString unbalanced = writeFile(
        dir, "bad.desktop", "[Desktop Entry]\nType=Application\nExec=\"/bin/true\n", false);
    const QString relative =
        writeFile(dir, "rel.desktop", "[Desktop Entry]\nType=Application\nExec=bin/true\n", false);
    const QString missingProgram = writeFile(
        dir, "gone.desktop", "[Desktop Entry]\nType=Application\nExec=/nonexistent/game\n", false);
    const QString hidden =
        writeFile(dir, "hidden.desktop",
                  "[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden=true\n", false);

    const struct {
        const char* name;
        Launch launch;
    } cases[] = {
        {"empty url", Launch::url("")},
        {"no scheme", Launch::url("rungameid/570")},
        {"a local file", Launch::url("file:///bin/sh")},
        {"a blank inside", Launch::url("steam://rungameid/570 --x")},
        {"user info", Launch::url("steam://me:pw@rungameid/570")},
        {"relative program", Launch::program("true", {})},
        {"missing program", Launch::program("/nonexistent/game", {})},
        {"not executable", Launch::program(plain, {})},
        {"a folder as program", Launch::program(dir.path(), {})},
        {"missing app", Launch::app("/nonexistent/Game", {})},
        {"a folder as app", Launch::app(dir.path(), {})},
        {"a link entry", Launch::app(link, {})},
        {"unbalanced quote", Launch::app(unbalanced, {})},
        {"relative program in entry", Launch::app(relative, {})},
        {"entry's program missing", Launch::app(missingProgram, {})},
        {"hidden entry", Launch::app(hidden, {})},
        {"plain file as app", Launch::app(plain, {})},
    };
    for (const auto& c : cases) {
        int spawned = 0;
        LinuxProcesses processes("/proc", [&](const QString&, const QStringList&, const QString&) {
            ++spawned;
            return true;
        });
        EXPECT_FALSE(processes.start(c.launch)) << c.name;
        EXPECT_EQ(spawned, 0) << c.name;
    }
}

TEST(LinuxProcesses, WhatRunsForEachLaunch) {
    QTemporaryDir dir;
    const QString game = writeFile(dir, "game.x86_64", "#!/bin/sh\n", true);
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
    EXPECT_EQ(c->workingFolder, dir.path());

    c = LinuxProcesses::command(Launch::app(entry, {"--extra"}));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->program, game);
    EXPECT_EQ(c->arguments, (QStringList{"--fullscreen", "a \"b\"", "100%", "--extra"}));

    c = LinuxProcesses::command(Launch::app(withPath, {}));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->program.endsWith("/sleep"));
    EXPECT_EQ(c->workingFolder, "/tmp");

    c = LinuxProcesses::command(Launch::app(game, {}));
    ASSERT_TRUE(c) << "an executable file is an application too";
    EXPECT_EQ(c->program, game);

    c = LinuxProcesses::command(Launch::url("steam://rungameid/570"));
    if (c) {
        EXPECT_EQ(c->arguments.last(), "steam://rungameid/570");
    }
}

TEST(LinuxProcesses, AProgramThatExitsAtOnceStillStarted) {
    EXPECT_TRUE(LinuxProcesses().start(Launch::program("/bin/true", {})));
}
