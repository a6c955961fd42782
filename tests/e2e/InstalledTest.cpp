// The program as a user gets it: the bundle that tools/install-bundle.sh
// makes, put in the system's temporary folder, and its `vesk` started as a
// person starts it (no argument, no setting of the tests', nothing named for
// it), on a machine whose only core is `xray` in /usr/local/bin and whose
// pkexec is a stand-in first on PATH. A person then pastes a setup, approves
// the tunnel service's installation, connects and disconnects, through the
// tray and the popover: the mouse and keyboard of the display, and the
// accessibility bus to find what to click and read what the panel says.
#include "InstalledSession.h"

#include "PaintedPixels.h"
#include "ScreenPixels.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

namespace vesk::e2e {
namespace {

using namespace Qt::StringLiterals;
using quelt::test::waitFor;

// The installed service started as the system's service manager starts it
// (as root, for the session's user), with the session's state folder.
bool startInstalledService() {
    session->service =
        Isolation::spawn({installedService(), u"--core"_s, u"xray"_s, u"--allow-uid"_s, u"0"_s,
                          u"--state"_s, Isolation::root() + u"/state"_s});
    return session->service > 0;
}

TEST_F(Installed, TheBundleHoldsTheProgramsThatFindEachOther) {
    for (const QString& name : {u"vesk"_s, u"vesk-web"_s, u"vesk-tunneld"_s, u"bundle.json"_s})
        EXPECT_TRUE(QFileInfo::exists(bundle() + u"/"_s + name)) << name.toStdString();
    // The web helper the program started is the bundle's own.
    EXPECT_NE(quelt::test::runningPid(bundle() + u"/vesk-web"_s), 0);
}

TEST_F(Installed, APastedSetupIsKeptInTheKeychain) {
    const QString link = session->world->setupLink(u"installed-e2e-token"_s);
    ASSERT_TRUE(openPanel()) << onScreen();
    ASSERT_NO_FATAL_FAILURE(pasteSetup(link));
    EXPECT_EQ(session->world->requestsTo(u"/sub/installed-e2e-token"_s), 1);
    EXPECT_EQ(keychainLink(), link);
}

// The program beside the application lies in a folder its user can write:
// one swapped there before the password prompt must never run as root.
TEST_F(Installed, AServiceProgramSwappedInTheBundleNeverRunsAsRoot) {
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(shows(u"Подключение"_s)) << onScreen();
    const QString program = bundle() + u"/vesk-tunneld"_s;
    const QString kept = Isolation::root() + u"/vesk-tunneld.kept"_s;
    const QString ran = Isolation::root() + u"/swapped-ran"_s;
    ASSERT_TRUE(QFile::rename(program, kept));
    ASSERT_TRUE(writeProgram(program, "#!/bin/sh\ntouch '" + QFile::encodeName(ran) + "'\n"));

    ASSERT_TRUE(clickOn(u"Подключение"_s));
    ASSERT_NO_FATAL_FAILURE(approve());
    EXPECT_TRUE(waitFor([] { return QFileInfo::exists(pkexecEnded()); }, 30000));
    EXPECT_TRUE(waitUntilSaid(u"Не подключилось"_s, 15000)) << onScreen();
    // The service's own sentence, as the program logs what the panel shows
    // under the status line.
    EXPECT_TRUE(waitFor(
        [] {
            return programLog().contains(
                u"Служба подключения рядом с Vesk не от этой версии Vesk. Переустанови Vesk."_s
                    .toUtf8());
        },
        15000));
    EXPECT_FALSE(QFileInfo::exists(ran));
    EXPECT_FALSE(QFileInfo::exists(installedService()));

    // pkexec ran the system's shell; the bundle's program was only named.
    const QStringList asked = pkexecArguments();
    ASSERT_GE(asked.size(), 5);
    EXPECT_EQ(asked.at(0), u"/bin/sh"_s);
    EXPECT_FALSE(asked.at(2).contains(bundle()));
    EXPECT_EQ(asked.at(4), program);

    ASSERT_TRUE(QFile::remove(program));
    ASSERT_TRUE(QFile::rename(kept, program));
}

// Through a connect and a disconnect the program's terminal reads nothing:
// what the connect road logs goes to the program's log, never to its error
// output.
TEST_F(Installed, ApprovedTheTunnelConnectsAndDisconnects) {
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(shows(u"Подключение"_s)) << onScreen();
    const qsizetype pressedAt = session->output.size();
    const qsizetype loggedAt = programLog().size();
    ASSERT_TRUE(clickOn(u"Подключение"_s));
    ASSERT_NO_FATAL_FAILURE(approve());

    // The system's service manager starts the installed service once the
    // installation has put it in place, as its socket unit would.
    ASSERT_NO_FATAL_FAILURE(installationEndsWith("0"));
    ASSERT_TRUE(QFileInfo(installedService()).isExecutable());
    struct stat installed {};
    ASSERT_EQ(::stat(QFile::encodeName(installedService()).constData(), &installed), 0);
    EXPECT_EQ(installed.st_uid, 0u);
    EXPECT_EQ(installed.st_mode & 022, 0u);
    ASSERT_TRUE(startInstalledService());

    EXPECT_TRUE(waitUntilSaid(u"Подключено"_s, 60000)) << onScreen();
    EXPECT_TRUE(coreRuns());
    EXPECT_TRUE(interfaceUp());
    // The core found by its name got the setup's configuration.
    QFile received(core() + u".received/config.json"_s);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QJsonDocument::fromJson(received.readAll()).object().isEmpty());

    ASSERT_TRUE(clickOn(u"Подключение"_s));
    EXPECT_TRUE(waitUntilSaid(u"Включить"_s, 30000)) << onScreen();
    EXPECT_TRUE(waitFor([] { return !coreRuns() && !interfaceUp(); }, 15000));

    session->output += session->program->readAll();
    EXPECT_EQ(session->output.mid(pressedAt), QByteArray()) << "on the terminal";
    const QByteArray logged = programLog().mid(loggedAt);
    EXPECT_TRUE(logged.contains("app.quelt.mac.tunnel: connect road")) << logged.constData();
}

// The program's own service is the bundle's build. One of another build
// (left by an older Vesk) is replaced at the first connect of this bundle's
// tray, after one prompt; once replaced, the next start asks nothing.
TEST_F(Installed, AServiceOfAnotherBuildIsReplacedAfterOnePromptAndThenKept) {
    const QString bundled = bundle() + u"/vesk-tunneld"_s;
    QFile source(bundled);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray ours = source.readAll();
    // Another build of the same program: other bytes, still runnable.
    const QByteArray older = ours + "\nanother build\n";
    const QString olderProgram = Isolation::root() + u"/older/vesk-tunneld"_s;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(olderProgram).absolutePath()));
    ASSERT_TRUE(writeProgram(olderProgram, older));

    // The older build installed by its own installation step, as its
    // application had it done, and started by the service manager.
    Isolation::stop(session->service);
    session->service = 0;
    ASSERT_TRUE(installStep(olderProgram, older));
    ASSERT_EQ(installedBytes(), older);
    ASSERT_TRUE(startInstalledService());

    // This bundle's tray starts anew and connects: the card says that the
    // service is updated, and asks once.
    ASSERT_NO_FATAL_FAILURE(relaunch());
    QFile::remove(pkexecPrompts());
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(clickOn(u"Подключение"_s));
    EXPECT_TRUE(waitFor([] { return shows(u"Обнови службу подключения"_s); }, 30000)) << onScreen();
    ASSERT_NO_FATAL_FAILURE(approve());
    ASSERT_NO_FATAL_FAILURE(installationEndsWith("0"));
    EXPECT_EQ(installedBytes(), ours);
    // The service manager restarts the service on the new program.
    Isolation::stop(session->service);
    ASSERT_TRUE(startInstalledService());
    EXPECT_TRUE(waitUntilSaid(u"Подключено"_s, 60000)) << onScreen();
    EXPECT_TRUE(coreRuns());
    ASSERT_TRUE(clickOn(u"Подключение"_s));
    EXPECT_TRUE(waitUntilSaid(u"Включить"_s, 30000)) << onScreen();
    QFile prompts(pkexecPrompts());
    ASSERT_TRUE(prompts.open(QIODevice::ReadOnly));
    EXPECT_EQ(prompts.readAll(), "asked\n") << "one prompt";

    // Started again: the service is the bundle's build, nothing is asked.
    ASSERT_NO_FATAL_FAILURE(relaunch());
    QFile::remove(pkexecPrompts());
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(clickOn(u"Подключение"_s));
    EXPECT_TRUE(waitUntilSaid(u"Подключено"_s, 60000)) << onScreen();
    EXPECT_FALSE(shows(u"Открыть окно установки"_s));
    EXPECT_FALSE(QFileInfo::exists(pkexecPrompts()));
    ASSERT_TRUE(clickOn(u"Подключение"_s));
    EXPECT_TRUE(waitUntilSaid(u"Включить"_s, 30000)) << onScreen();
}

// An update while connected, on a machine where no service manager runs

// A game of the catalogue starts: it becomes the last game, and the panel's
// card for it is painted, not a space of the panel's own background.
TEST_F(Installed, AStartedGameBecomesTheLastGameAndItsCardIsPainted) {
    const pid_t game = Isolation::spawn({gameProgram(), u"600"_s});
    ASSERT_GT(game, 0);
    // The card lies below the panel's first screenful.
    const std::optional<ScreenReader::Node> card = scrolledTo(u"Counter-Strike 2"_s);
    ASSERT_TRUE(card) << onScreen();

    // The panel's background, beside the card (in its side margin).
    const ScreenReader::Node window{card->service, card->windowPath};
    const QRect panel = reader().extents(window);
    QRect box;
    ASSERT_TRUE(waitFor([&] { return !(box = reader().extents(*card)).isEmpty(); }, 30000));
    ASSERT_FALSE(panel.isEmpty());
    const QImage screen = session->person.look();
    const QColor background = screen.pixelColor(panel.left() + 3, box.center().y());
    double differing = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            differing = quelt::test::PaintedPixels::shareDiffering(
                session->person.look(), box, quelt::test::PaintedPixels::flat(background), 24);
            return differing > 0.3;
        },
        15000))
        << "share of the card's pixels unlike the panel's background: " << differing;
    Isolation::stop(game);
}

// This display, like a remote or virtual one, offers no direct rendering:
// OpenGL would be Mesa's software rasteriser. The tray draws its panel, the
// last-game card included, with Qt Quick's software renderer instead and
// never maps a graphics driver or its compiler.
TEST_F(Installed, APanelOnADisplayWithoutAGpuLoadsNoGraphicsDriver) {
    ASSERT_TRUE(scrolledTo(u"Counter-Strike 2"_s)) << onScreen();
    const pid_t tray = quelt::test::runningPid(bundle() + u"/vesk"_s);
    ASSERT_NE(tray, 0);
    QFile maps(u"/proc/%1/maps"_s.arg(tray));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Quick")) << "the panel is drawn by this process";
    EXPECT_FALSE(mapped.contains("_dri.so")) << "a graphics driver is mapped";
    EXPECT_FALSE(mapped.contains("libLLVM")) << "the software rasteriser's compiler is mapped";
}

// The booster, opened from the panel while the cinema window shows (both in
// the web helper), paints its page: the gold of its buttons, which the
// cinema's page does not have, is on screen where the booster lies.
TEST_F(Installed, TheBoosterOpenedWhileTheCinemaShowsIsPainted) {
    const QString helper = bundle() + u"/vesk-web"_s;
    ASSERT_FALSE(
        reader().showing(reader().applicationOf(quelt::test::runningPid(helper))).isEmpty())
        << "no cinema window";
    ASSERT_TRUE(scrolledTo(u"Все игры"_s)) << onScreen();
    ASSERT_TRUE(clickOn(u"Все игры"_s)) << onScreen();
    const QString title = u"Vesk — Ускоритель"_s;
    const QColor gold(0xff, 0xc9, 0x40);
    QImage booster;
    // The page carries its fonts and pictures (some 5 MB): on a loaded
    // machine its first paint takes a while.
    EXPECT_TRUE(waitFor(
        [&] {
            booster = quelt::test::ScreenPixels::grab(title);
            return !shows(u"Связь"_s) && quelt::test::ScreenPixels::painted(booster, gold, 0.001);
        },
        90000))
        << quelt::test::ScreenPixels::describe(booster, gold)
        << "; shown: " << quelt::test::ScreenPixels::shownTitles().join(u", "_s).toStdString();
}

// The web helper dies under the cinema window: the program starts it again
// and the window comes back; when the fresh one dies too, the windows stay
// closed and the person is told in a notification. Each death is a line of
// the program's own on its error output.
TEST_F(Installed, AHelperThatDiesComesBackOnceThenThePersonIsTold) {
    const QString helper = bundle() + u"/vesk-web"_s;
    const auto showsAWindow = [](pid_t pid) {
        return pid != 0 && !reader().showing(reader().applicationOf(pid)).isEmpty();
    };
    const pid_t first = quelt::test::runningPid(helper);
    ASSERT_TRUE(showsAWindow(first)) << "no cinema window";
    const auto told = [] {
        qsizetype count = 0;
        for (const FakeDesktop::Notification& n : session->desktop->notifications())
            if (n.summary == u"Кинозал и ускоритель закрылись"_s) ++count;
        return count;
    };
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    pid_t second = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            second = quelt::test::runningPid(helper);
            return second != first && showsAWindow(second);
        },
        90000))
        << "the window did not come back";
    // The line and the window come by different roads: the line is waited
    // for as well.
    EXPECT_TRUE(waitFor(
        [] {
            return session->output.contains(
                "Vesk: процесс окон кинозала и ускорителя (vesk-web) завершился (сигнал 9); "
                "запускаю его снова.");
        },
        30000));
    EXPECT_EQ(told(), 0);

    ASSERT_EQ(::kill(second, SIGKILL), 0);
    EXPECT_TRUE(waitFor([&] { return told() == 1; }, 20000));
    // The notification comes over the bus, the line through the program's
    // error output: either may come first.
    EXPECT_TRUE(waitFor(
        [] {
            return session->output.contains(
                "Vesk: процесс окон кинозала и ускорителя (vesk-web) снова завершился (сигнал 9); "
                "его окна закрыты.");
        },
        30000));
    EXPECT_EQ(session->program->state(), QProcess::Running) << "the program itself goes on";
}

}  // namespace
}  // namespace vesk::e2e
