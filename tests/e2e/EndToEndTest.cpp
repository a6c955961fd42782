// The whole program, from a pasted setup link to a connected tunnel: the
// program's own owner and parts, driven through its tray panel as a person
// would, against the service played on this machine and the real tunnel
// service with the fake core, in namespaces of the test's own.
#include "FakeDesktop.h"
#include "Isolation.h"
#include "KeychainLink.h"
#include "Panel.h"
#include "Program.h"
#include "ServiceWorld.h"
#include "TunnelRig.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <csignal>

namespace vesk::e2e {
namespace {

using namespace Qt::StringLiterals;

const QString steamGame = u"Counter-Strike Global Offensive"_s;

// The world and the program, made once for the whole run: the program
// lives as long as a user's session would.
struct Session {
    std::unique_ptr<FakeDesktop> desktop;
    std::unique_ptr<ServiceWorld> world;
    std::unique_ptr<TunnelRig> rig;
    std::unique_ptr<Program> program;
    QString failure;
    // The graphics driver's libraries mapped by the program once its launch
    // was over, before any click on the tray.
    QStringList driverAtLaunch;
};
Session* session = nullptr;

// A game installed by Steam in the user's home, for the booster to find.
bool installSteamGame() {
    const QString apps = QDir::homePath() + u"/.local/share/Steam/steamapps"_s;
    if (!QDir().mkpath(apps + u"/common/"_s + steamGame)) return false;
    QFile manifest(apps + u"/appmanifest_730.acf"_s);
    if (!manifest.open(QIODevice::WriteOnly)) return false;
    manifest.write(
        ("\"AppState\"\n{\n\t\"appid\"\t\t\"730\"\n\t\"name\"\t\t\"Counter-Strike 2\"\n"
         "\t\"installdir\"\t\t\"" +
         steamGame.toUtf8() + "\"\n}\n"));
    return true;
}

// The libraries of a graphics driver this process has mapped (Mesa's, or a
// vendor's under dri/).
QStringList driverLibraries() {
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly)) return {u"/proc/self/maps unreadable"_s};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
        if (line.contains('/') && (path.contains(u"/dri/"_s) || path.contains(u"libLLVM"_s)) &&
            !found.contains(path))
            found.append(path);
    }
    return found;
}

// The cinema window lives in the web helper: the owner knows it as shown
// once the helper reports it visible.
bool cinemaShown(Program& program) {
    const CinemaHost* cinema = program.owner().cinema();
    return cinema && cinema->isVisible();
}

QString prepare(Session& r) {
    r.desktop = std::make_unique<FakeDesktop>();
    if (!r.desktop->isReady()) return u"the fake desktop services did not register"_s;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus ||
        !Panel::waitFor(
            [bus] { return bus->isServiceRegistered(u"org.freedesktop.secrets"_s).value(); },
            15000))
        return u"no Secret Service on the private bus"_s;

    r.world = std::make_unique<ServiceWorld>();
    if (!r.world->isListening()) return u"the service's origin does not listen on 443"_s;
    // The certificate setting a test may set: the test authority is trusted
    // besides the system's.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificate(r.world->authority());
    QSslConfiguration::setDefaultConfiguration(tls);

    if (!installSteamGame()) return u"no Steam library in the home"_s;

    r.rig = std::make_unique<TunnelRig>();
    if (const QString why = r.rig->install(); !why.isEmpty()) return why;
    if (!r.rig->start()) return u"the tunnel service did not listen"_s;

    r.program = std::make_unique<Program>(QStringList{QCoreApplication::applicationFilePath()});
    if (!r.program->claimed()) return u"the program did not claim its bus name"_s;
    // The launch shows the cinema window; the user reaches for the tray once
    // it is there (it takes the focus, which closes a popover).
    if (!Panel::waitFor([&r] { return cinemaShown(*r.program); }, 30000))
        return u"no cinema window"_s;
    if (!Panel::waitFor([&r] { return !r.desktop->trayItems().isEmpty(); }, 20000))
        return u"no tray item registered"_s;
    r.driverAtLaunch = driverLibraries();
    return {};
}

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Isolation::skipReason().isEmpty()) return;
        session = new Session;
        session->failure = prepare(*session);
    }

    static void TearDownTestSuite() {
        if (!session) return;
        if (Panel::window()) Panel::window()->close();
        session->program.reset();
        session->rig.reset();
        session->world.reset();
        session->desktop.reset();
        delete session;
        session = nullptr;
    }

    void SetUp() override {
        if (!Isolation::skipReason().isEmpty())
            GTEST_SKIP() << Isolation::skipReason().toStdString();
        ASSERT_TRUE(session && session->failure.isEmpty()) << session->failure.toStdString();
    }

    ServiceWorld& world() { return *session->world; }
    TunnelRig& rig() { return *session->rig; }

    // The tray's click, unless the popover is already shown.
    static bool openPanel() {
        if (Panel::window()) return true;
        session->desktop->clickTrayItem();
        return Panel::waitFor([] { return Panel::window() != nullptr; }, 10000);
    }

    static QString word() {
        QQuickItem* line = Panel::item(u"statusLine"_s);
        return line ? line->property("word").toString() : QString();
    }
    static bool waitForWord(const QString& wanted, int timeoutMs) {
        return Panel::waitFor(
            [&] {
                openPanel();
                return word() == wanted;
            },
            timeoutMs);
    }

    // Copies `link`, pastes it into the setup screen's field and adds it.
    static void pasteSetup(const QString& link) {
        ASSERT_TRUE(Panel::isShown(u"setupScreen"_s));
        ASSERT_TRUE(Panel::click(u"linkField"_s));
        QGuiApplication::clipboard()->setText(link);
        Panel::paste();
        ASSERT_TRUE(Panel::waitFor([&] { return Panel::text(u"linkField"_s) == link; }, 30000))
            << Panel::text(u"linkField"_s).toStdString();
        ASSERT_TRUE(Panel::click(u"addButton"_s));
        ASSERT_TRUE(Panel::waitFor([] { return Panel::isShown(u"orb"_s); }, 20000))
            << Panel::text(u"addError"_s).toStdString();
    }

    // A setup in place and the tunnel off, whatever an earlier test left.
    void setUpAndOff() {
        ASSERT_TRUE(openPanel());
        if (Panel::isShown(u"setupScreen"_s)) {
            ASSERT_NO_FATAL_FAILURE(pasteSetup(world().setupLink(u"first-e2e-token"_s)));
        }
        if (word() == u"Подключено"_s || word() == u"Подключаю"_s) Panel::click(u"orb"_s);
        ASSERT_TRUE(Panel::waitFor(
            [] {
                openPanel();
                return Panel::isShown(u"orb"_s);
            },
            10000));
        ASSERT_TRUE(Panel::waitFor([this] { return nothingRunning(); }, 60000));
    }

    bool nothingRunning() {
        return rig().corePid() == 0 && !rig().interfaceUp() && !rig().rulesLeft() &&
               !rig().routesLeft();
    }

    static QString profilePath() {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
            .filePath(u"profile.json"_s);
    }

    // Every file of the run that holds `bytes`.
    static QStringList filesHolding(const QByteArray& bytes) {
        QStringList holding;
        QDirIterator files(Isolation::root(), QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) &&
                file.readAll().contains(bytes))
                holding << path;
        }
        return holding;
    }

    static QJsonObject ruleTagged(const QJsonObject& config, const QString& tag) {
        for (const QJsonValue& rule : config.value(u"routing").toObject().value(u"rules").toArray())
            if (rule.toObject().value(u"ruleTag") == tag) return rule.toObject();
        return {};
    }
};

// The tray waits without a graphics driver, and the cinema loads one in the
// helper's process. This display, like a virtual or remote one, offers no
// direct rendering: the popover is drawn by Qt Quick's software renderer and
// loads none either.
TEST_F(EndToEnd, TheLaunchedTrayHoldsNoGraphicsDriver) {
    EXPECT_EQ(session->driverAtLaunch, QStringList());
    ASSERT_TRUE(openPanel());
    QQuickWindow* window = Panel::window();
    ASSERT_TRUE(window);
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    window->update();
    ASSERT_TRUE(drawn.wait(10000));
    EXPECT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    EXPECT_EQ(driverLibraries(), QStringList());

    // The check itself sees a driver once one is loaded.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    ASSERT_TRUE(context.create());
    ASSERT_TRUE(context.makeCurrent(&surface));
    EXPECT_NE(driverLibraries(), QStringList()) << "the check sees the driver a context loads";
    context.doneCurrent();
}

TEST_F(EndToEnd, APastedSetupLinkConnectsAndASecondPressLeavesNothing) {
    const QString link = world().setupLink(u"first-e2e-token"_s);

    // The tray's click opens the panel on its setup screen.
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(Panel::isShown(u"setupScreen"_s));
    ASSERT_NO_FATAL_FAILURE(pasteSetup(link));
    EXPECT_EQ(world().requestsTo(u"/sub/first-e2e-token"_s), 1);

    // The link is in the keychain and in no file; the core's configuration
    // is readable by its owner only.
    EXPECT_EQ(keychainLink(), link);
    EXPECT_EQ(filesHolding(QByteArray("first-e2e-token")), QStringList{});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(profilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The user picks an entrance from the server list and turns games on.
    ASSERT_TRUE(Panel::click(u"serverHeader"_s));
    QQuickItem* helsinki = nullptr;
    ASSERT_TRUE(Panel::waitFor(
        [&] {
            helsinki = Panel::itemWhere(u"serverRow"_s, "title", u"Хельсинки"_s);
            return helsinki != nullptr;
        },
        30000));
    // The list opens with a short animation; the row is pressed once it
    // is uncovered.
    ASSERT_TRUE(Panel::waitUntilClickable(helsinki, 30000));
    ASSERT_TRUE(Panel::click(helsinki));
    ASSERT_TRUE(
        Panel::waitFor([] { return Panel::text(u"serverTitle"_s) == u"Хельсинки"_s; }, 30000))
        << Panel::text(u"serverTitle"_s).toStdString();
    QQuickItem* games = Panel::item(u"gamesSwitch"_s);
    ASSERT_NE(games, nullptr);
    if (!games->property("isOn").toBool()) Panel::click(games);
    ASSERT_TRUE(Panel::waitFor([&] { return games->property("isOn").toBool(); }, 30000));
    EXPECT_EQ(word(), u"Включить"_s);
    Panel::shot(u"before"_s);

    // The orb connects.
    const int checksBefore = world().exitChecks();
    ASSERT_TRUE(Panel::click(u"orb"_s));
    ASSERT_TRUE(waitForWord(u"Подключено"_s, 30000)) << word().toStdString();

    // The service got the configuration with the pin and the game routes,
    // and its core runs with the tunnel up.
    EXPECT_NE(rig().corePid(), 0);
    EXPECT_TRUE(rig().interfaceUp());
    EXPECT_TRUE(rig().rulesLeft());
    const QJsonObject config = rig().receivedConfig();
    EXPECT_EQ(ruleTagged(config, u"quelt-main"_s).value(u"outboundTag"), u"fi-1"_s)
        << QJsonDocument(config).toJson().toStdString();
    const QJsonArray programs =
        ruleTagged(config, u"quelt-games-proc"_s).value(u"process").toArray();
    EXPECT_TRUE(std::any_of(programs.begin(), programs.end(), [](const QJsonValue& p) {
        return p.toString().endsWith(u"/steamapps/common/"_s + steamGame + u"/"_s);
    })) << QJsonDocument(programs).toJson().toStdString();
    // One exit check, of two exchanges (the second one timed).
    EXPECT_EQ(world().exitChecks() - checksBefore, 2);

    // The panel names the entrance and, once the core has measured, its
    // latency.
    EXPECT_EQ(Panel::text(u"serverTitle"_s), u"Хельсинки"_s);
    EXPECT_TRUE(
        Panel::waitFor([] { return Panel::text(u"serverLatency"_s) == u"200 мс"_s; }, 15000))
        << Panel::text(u"serverLatency"_s).toStdString();
    Panel::shot(u"during"_s);

    // The second press: the tunnel is gone, with its routes and rules.
    ASSERT_TRUE(Panel::click(u"orb"_s));
    EXPECT_TRUE(waitForWord(u"Включить"_s, 15000)) << word().toStdString();
    EXPECT_TRUE(Panel::waitFor([this] { return nothingRunning(); }, 60000))
        << rig().corePid() << rig().interfaceUp() << rig().rulesLeft() << rig().routesLeft();
    Panel::shot(u"after"_s);
}

TEST_F(EndToEnd, AnExitThatNeverAnswersStopsTheTunnelAfterThreeChecks) {
    ASSERT_NO_FATAL_FAILURE(setUpAndOff());
    world().setExitPasses(false);
    const int checksBefore = world().exitChecks();
    ASSERT_TRUE(Panel::click(u"orb"_s));
    EXPECT_TRUE(waitForWord(u"Интернет через сервер не идёт"_s, 40000)) << word().toStdString();
    world().setExitPasses(true);
    EXPECT_EQ(world().exitChecks() - checksBefore, 3);
    EXPECT_TRUE(Panel::waitFor([this] { return nothingRunning(); }, 60000));
}

TEST_F(EndToEnd, ACoreThatDiesAtStartEndsInNotConnected) {
    ASSERT_NO_FATAL_FAILURE(setUpAndOff());
    rig().setCoreFails(true);
    ASSERT_TRUE(Panel::click(u"orb"_s));
    EXPECT_TRUE(waitForWord(u"Не подключилось"_s, 30000)) << word().toStdString();
    rig().setCoreFails(false);
    EXPECT_TRUE(Panel::waitFor([this] { return nothingRunning(); }, 60000));
}

TEST_F(EndToEnd, AServiceThatAnswersNothingNeverFreezesThePanel) {
    ASSERT_NO_FATAL_FAILURE(setUpAndOff());
    rig().silence();

    // The GUI thread's longest pause while the program waits for the
    // service: every step is asynchronous, so it stays far below the
    // service's request time limits.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestPause = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { longestPause = std::max(longestPause, sinceTick.restart()); });
    ticks.start(50);

    // The panel answers at once. A service that holds its socket runs,
    // however slow its answer: the attempt waits for it, never failing nor
    // asking for an installation meanwhile, and the user may call it off.
    ASSERT_TRUE(Panel::click(u"orb"_s));
    EXPECT_TRUE(waitForWord(u"Подключаю"_s, 10000)) << word().toStdString();
    EXPECT_FALSE(waitForWord(u"Не подключилось"_s, 15000)) << word().toStdString();
    EXPECT_EQ(word(), u"Подключаю"_s);
    ASSERT_TRUE(Panel::click(u"orb"_s));
    EXPECT_TRUE(waitForWord(u"Включить"_s, 10000)) << word().toStdString();
    // A second attempt can be called off while the service is still silent.
    ASSERT_TRUE(Panel::click(u"orb"_s));
    EXPECT_TRUE(waitForWord(u"Подключаю"_s, 10000)) << word().toStdString();
    ASSERT_TRUE(Panel::click(u"orb"_s));
    EXPECT_TRUE(waitForWord(u"Включить"_s, 10000)) << word().toStdString();
    ticks.stop();
    // A request's own time limit is 10 s: a pause that long is a blocking
    // wait for the service.
    EXPECT_LT(longestPause, 10'000);
    EXPECT_TRUE(nothingRunning());

    // The service comes back and the orb connects again.
    ASSERT_TRUE(rig().speakAgain());
    ASSERT_TRUE(Panel::click(u"orb"_s));
    EXPECT_TRUE(waitForWord(u"Подключено"_s, 40000)) << word().toStdString();
    ASSERT_TRUE(Panel::click(u"orb"_s));
    EXPECT_TRUE(waitForWord(u"Включить"_s, 15000)) << word().toStdString();
    EXPECT_TRUE(Panel::waitFor([this] { return nothingRunning(); }, 60000));
}

TEST_F(EndToEnd, ASecondSetupLinkFromOutsideAsksAndDecliningKeepsTheSetupAndPin) {
    ASSERT_NO_FATAL_FAILURE(setUpAndOff());
    const QString first = world().setupLink(u"first-e2e-token"_s);
    ASSERT_EQ(keychainLink(), first);
    ASSERT_EQ(Panel::text(u"serverTitle"_s), u"Хельсинки"_s);
    Panel::window()->close();

    // The desktop opens the link with a second launch of the program, which
    // hands it to the running one and ends.
    const QString second = world().setupLink(u"second-e2e-token"_s);
    QProcess launch;
    launch.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    launch.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString opened =
        u"quelt://add?url="_s + QString::fromLatin1(QUrl::toPercentEncoding(second));
    launch.start(QStringLiteral(VESK_PROGRAM), {opened});
    ASSERT_TRUE(launch.waitForStarted(10000));
    ASSERT_TRUE(Panel::waitFor([&] { return launch.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(launch.exitCode(), 0);

    // The panel asks on its setup screen, the link the opened one carries
    // in the field, decoded.
    ASSERT_TRUE(Panel::waitFor([] { return Panel::isShown(u"setupScreen"_s); }, 15000));
    EXPECT_EQ(Panel::text(u"linkField"_s), second);
    ASSERT_TRUE(Panel::isShown(u"keepSetup"_s));
    Panel::shot(u"second-link"_s);

    ASSERT_TRUE(Panel::click(u"keepSetup"_s));
    ASSERT_TRUE(Panel::waitFor([] { return Panel::isShown(u"orb"_s); }, 30000));
    EXPECT_EQ(Panel::text(u"serverTitle"_s), u"Хельсинки"_s);
    EXPECT_EQ(keychainLink(), first);
    EXPECT_EQ(world().requestsTo(u"/sub/second-e2e-token"_s), 0);
}

// In one opening of the popover: «Убрать» empties the field of the removed
// setup; a key pasted over a key in the field takes its place whole, and the
// keychain holds that key alone.
TEST_F(EndToEnd, ARemovedSetupLeavesTheFieldAndAPastedKeyTakesItWhole) {
    ASSERT_NO_FATAL_FAILURE(setUpAndOff());
    const QString first = u"trojan://first-e2e-secret@127.0.0.1:443?security=tls#first"_s;
    const QString other =
        u"vless://0b5f3a52-1c2d-4e5f-8a9b-0c1d2e3f4a5b@127.0.0.1:8443?type=tcp#second"_s;
    // «Убрать» stands at the panel's foot, below the window's edge here: the
    // keyboard reaches it (Tab brings the focused control into view) and
    // Return presses it.
    const auto forget = []() -> QString {
        QQuickWindow* window = Panel::window();
        if (!window) return u"no panel"_s;
        window->requestActivate();
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem* focused = window->activeFocusItem();
            if (focused && focused->objectName() == u"setupForget"_s) {
                QTest::keyClick(window, Qt::Key_Return);
                return {};
            }
        }
        return u"Tab never reaches «Убрать»"_s;
    };

    ASSERT_EQ(forget(), QString());
    ASSERT_TRUE(Panel::waitFor([] { return Panel::isShown(u"setupScreen"_s); }, 30000));
    EXPECT_EQ(Panel::text(u"linkField"_s), QString()) << "the removed link is not shown";
    ASSERT_NO_FATAL_FAILURE(pasteSetup(first));
    EXPECT_EQ(keychainLink(), first);

    ASSERT_EQ(forget(), QString());
    ASSERT_TRUE(Panel::waitFor([] { return Panel::isShown(u"setupScreen"_s); }, 30000));
    EXPECT_EQ(Panel::text(u"linkField"_s), QString()) << "the removed key is not shown";
    // The removed key typed back in, a click inside it, then the other key
    // pasted.
    ASSERT_TRUE(Panel::click(u"linkField"_s));
    QGuiApplication::clipboard()->setText(first);
    Panel::paste();
    ASSERT_TRUE(Panel::waitFor([&] { return Panel::text(u"linkField"_s) == first; }, 30000));
    ASSERT_TRUE(Panel::click(u"linkField"_s));
    ASSERT_NO_FATAL_FAILURE(pasteSetup(other));
    EXPECT_EQ(keychainLink(), other) << "the other key alone, no mix";
    EXPECT_EQ(word(), u"Включить"_s);

    // The service's setup back for whatever runs next.
    ASSERT_EQ(forget(), QString());
    ASSERT_TRUE(Panel::waitFor([] { return Panel::isShown(u"setupScreen"_s); }, 30000));
}

}  // namespace
}  // namespace vesk::e2e
