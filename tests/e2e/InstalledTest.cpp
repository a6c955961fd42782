// The program as a user gets it: the bundle that tools/install-bundle.sh
// makes, put in the system's temporary folder, and its `vesk` started as a
// person starts it (no argument, no setting of the tests', nothing named for
// it), on a machine whose only core is `xray` in /usr/local/bin and whose
// pkexec is a stand-in first on PATH. A person then pastes a setup, approves
// the tunnel service's installation, connects and disconnects, through the
// tray and the popover: the mouse and keyboard of the display, and the
// accessibility bus to find what to click and read what the panel says.
#include "FakeDesktop.h"
#include "Isolation.h"
#include "Person.h"
#include "ScreenReader.h"
#include "ServiceWorld.h"

#include "CoreAccount.h"
#include "PaintedPixels.h"
#include "PolicyRoutes.h"
#include "QmlWarnings.h"
#include "RunningProgram.h"
#include "ScreenPixels.h"
#include "Wait.h"
#include "tunnel/TunnelWire.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace vesk::e2e {
namespace {

using namespace Qt::StringLiterals;
using quelt::test::waitFor;

QString prefix() {
    return Isolation::root() + u"/opt"_s;
}
QString bundle() {
    return prefix() + u"/Vesk"_s;
}
QString standIns() {
    return Isolation::root() + u"/stand-ins"_s;
}
// What the pkexec stand-in was asked to run, and how that ended.
QString pkexecAsked() {
    return standIns() + u"/pkexec.asked"_s;
}
QString pkexecEnded() {
    return standIns() + u"/pkexec.ended"_s;
}
// One line for every time the stand-in was asked.
QString pkexecPrompts() {
    return standIns() + u"/pkexec.prompts"_s;
}
// While this file is there, the person dismisses the password dialog.
QString pkexecCancels() {
    return standIns() + u"/pkexec.cancels"_s;
}
// Where the installation puts the service program.
QString installedService() {
    return quelt::TunnelWire::installFolder.toString() + u"/vesk-tunneld"_s;
}
// The core, where a user installs it: the service looks `xray` up there.
QString core() {
    return u"/usr/local/bin/xray"_s;
}

// A game of the service's catalogue, as Steam lays it out in the person's
// library: its manifest names the folder its program lies in.
QString steamApps() {
    return QDir::homePath() + u"/.local/share/Steam/steamapps"_s;
}
QString gameProgram() {
    return steamApps() + u"/common/Counter-Strike Global Offensive/game/bin/linuxsteamrt64/cs2"_s;
}

bool writeProgram(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

// pkexec as this test plays it: the person approves at once (or, while
// pkexecCancels() is there, dismisses the dialog). It keeps what it
// was asked to run, refuses a program not named by its absolute path, and
// runs it as pkexec does, as root with a clean environment naming the
// approving user.
QByteArray pkexecStandIn() {
    const QByteArray asked = QFile::encodeName(pkexecAsked());
    const QByteArray ended = QFile::encodeName(pkexecEnded());
    const QByteArray prompts = QFile::encodeName(pkexecPrompts());
    const QByteArray cancels = QFile::encodeName(pkexecCancels());
    return "#!/bin/sh\n"
           "printf '%s\\0' \"$@\" > '" +
           asked +
           "'\n"
           "echo asked >> '" +
           prompts +
           "'\n"
           "if [ -e '" +
           cancels + "' ]; then echo 126 > '" + ended +
           "'; exit 126; fi\n"
           "case $1 in /*) ;; *) exit 127 ;; esac\n"
           "env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin PKEXEC_UID=0 \"$@\"\n"
           "code=$?\n"
           "echo $code > '" +
           ended +
           "'\n"
           "exit $code\n";
}

QByteArray ip(const QStringList& arguments) {
    QProcess process;
    process.start(tunnel::PolicyRoutes::ipProgram(), arguments);
    process.waitForFinished(10000);
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

// The running services of the installed program (of whichever build, the
// file replaced or not), ended ones aside.
QList<pid_t> servicesRunning() {
    QList<pid_t> found;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric) continue;
        QString program = QFileInfo(u"/proc/"_s + entry + u"/exe"_s).symLinkTarget();
        if (program.endsWith(u" (deleted)"_s)) program.chop(10);
        if (program == installedService()) found.append(pid);
    }
    return found;
}

// The inodes of the sockets process `pid` holds.
QSet<QByteArray> socketsOf(pid_t pid) {
    QSet<QByteArray> inodes;
    const QString folder = u"/proc/%1/fd"_s.arg(pid);
    for (const QString& fd : QDir(folder).entryList(QDir::Files | QDir::System)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(folder + u'/' + fd);
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        const QByteArray text(target, length > 0 ? length : 0);
        if (text.startsWith("socket:[")) inodes.insert(text.mid(8).chopped(1));
    }
    return inodes;
}

// Whether process `from` holds a connection whose other end process `to`
// holds, as the kernel's socket list pairs them.
bool talksTo(pid_t from, pid_t to) {
    const QSet<QByteArray> ours = socketsOf(from);
    const QSet<QByteArray> theirs = socketsOf(to);
    QProcess ss;
    ss.start(u"ss"_s, {u"-x"_s, u"-n"_s, u"-H"_s});
    if (!ss.waitForFinished(10000)) return false;
    for (const QByteArray& line : ss.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 8 && ours.contains(words.at(5)) && theirs.contains(words.at(7)))
            return true;
    }
    return false;
}

// The installed program's own installation step, run as root as pkexec
// runs it, for `program`'s bytes.
bool installStep(const QString& program, const QByteArray& bytes) {
    QProcess step;
    QProcessEnvironment root;
    root.insert(u"PATH"_s, u"/usr/sbin:/usr/bin:/sbin:/bin"_s);
    root.insert(u"PKEXEC_UID"_s, u"0"_s);
    step.setProcessEnvironment(root);
    step.setProcessChannelMode(QProcess::ForwardedChannels);
    step.start(
        program,
        {u"--install"_s, u"--core"_s, u"xray"_s, u"--sha256"_s,
         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())});
    return step.waitForFinished(30000) && step.exitStatus() == QProcess::NormalExit &&
           step.exitCode() == 0;
}

QByteArray installedBytes() {
    QFile file(installedService());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The firewall's table of the service, as nft lists it; empty without one.
QByteArray firewallTable() {
    QProcess nft;
    nft.start(u"/usr/sbin/nft"_s, {u"list"_s, u"table"_s, u"inet"_s, u"vesk"_s});
    if (!nft.waitForFinished(10000) || nft.exitCode() != 0) return {};
    return nft.readAllStandardOutput();
}

// The session: the desktop's parts, the service's world and the program,
// started once as a user's session would be.
struct Session {
    std::unique_ptr<FakeDesktop> desktop;
    std::unique_ptr<ServiceWorld> world;
    ScreenReader reader;
    Person person;
    std::unique_ptr<QProcess> program;
    QByteArray output;
    // The program's application on the accessibility bus.
    QString application;
    // The tunnel service, once the service manager started it.
    pid_t service = 0;
    QString failure;
};
Session* session = nullptr;

QString install(Session& s) {
    if (const QString why = Isolation::freshUsrLocal(); !why.isEmpty()) return why;
    if (const QString why = Isolation::freshStateFolder(); !why.isEmpty()) return why;

    s.desktop = std::make_unique<FakeDesktop>();
    if (!s.desktop->isReady()) return u"the fake desktop services did not register"_s;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus ||
        !waitFor([bus] { return bus->isServiceRegistered(u"org.freedesktop.secrets"_s).value(); },
                 15000))
        return u"no Secret Service on the private bus"_s;
    // The desktop's accessibility bus, with accessibility on.
    if (Isolation::spawn({u"/usr/libexec/at-spi-bus-launcher"_s, u"--launch-immediately"_s,
                          u"--a11y=1"_s}) <= 0 ||
        !waitFor([bus] { return bus->isServiceRegistered(u"org.a11y.Bus"_s).value(); }, 15000))
        return u"no accessibility bus (at-spi2-core)"_s;
    if (const QString why = s.reader.join(); !why.isEmpty()) return why;
    if (!s.person.isThere()) return u"no display for the person's hands"_s;

    s.world = std::make_unique<ServiceWorld>();
    if (!s.world->isListening()) return u"the service's origin does not listen on 443"_s;
    if (const QString why = Isolation::trustOnly(s.world->authority().toPem()); !why.isEmpty())
        return why;

    // The core, root's, where a user puts it; it keeps what it received in a
    // folder its account may write.
    if (!QFile::copy(QStringLiteral(VESK_FAKE_CORE), core()) ||
        ::chmod("/usr/local/bin/xray", 0755))
        return u"no core in /usr/local/bin"_s;
    const QString received = core() + u".received"_s;
    const std::expected<tunnel::CoreUser, QString> account =
        tunnel::CoreAccount::ensure(tunnel::CoreAccount::standardName());
    if (!account || !QDir().mkpath(received) ||
        ::chown(QFile::encodeName(received).constData(), account->uid, account->gid) != 0)
        return u"no folder for what the core receives"_s;

    // The bundle, as `make install` makes it.
    QProcess installer;
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    installer.start(u"bash"_s, {QStringLiteral(VESK_SOURCE_ROOT) + u"/tools/install-bundle.sh"_s,
                                QStringLiteral(VESK_BUILD_ROOT), prefix()});
    if (!installer.waitForFinished(60000) || installer.exitCode() != 0)
        return u"tools/install-bundle.sh failed"_s;

    if (!QDir().mkpath(standIns()) || !writeProgram(standIns() + u"/pkexec"_s, pkexecStandIn()))
        return u"no pkexec stand-in"_s;

    // The game, installed by Steam; it only waits while it "plays".
    QFile manifest(steamApps() + u"/appmanifest_730.acf"_s);
    if (!QDir().mkpath(QFileInfo(gameProgram()).absolutePath()) ||
        !manifest.open(QIODevice::WriteOnly) ||
        manifest.write("\"AppState\"\n{\n\t\"appid\"\t\t\"730\"\n"
                       "\t\"installdir\"\t\t\"Counter-Strike Global Offensive\"\n}\n") < 0 ||
        !QFile::copy(u"/bin/sleep"_s, gameProgram()))
        return u"no game in the Steam library"_s;
    return {};
}

QString launch(Session& s) {
    s.program = std::make_unique<QProcess>();
    QProcess& program = *s.program;
    // The person's environment, with the stand-in pkexec first on PATH.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PATH"_s, standIns() + u":"_s + environment.value(u"PATH"_s));
    // Who runs the tests may ask for Qt's logging; the person does not.
    environment.remove(u"QT_LOGGING_RULES"_s);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QDir::homePath());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    QObject::connect(&program, &QProcess::readyRead, &program, [&s] {
        const QByteArray more = s.program->readAll();
        s.output += more;
        // Shown as it comes, for a failure's reader.
        std::fwrite(more.constData(), 1, size_t(more.size()), stderr);
    });
    program.start(bundle() + u"/vesk"_s, QStringList());
    if (!program.waitForStarted(10000)) return u"the installed program did not start"_s;

    if (!waitFor(
            [&s] {
                return !(s.application = s.reader.applicationOf(s.program->processId())).isEmpty();
            },
            30000))
        return u"the program never joined the accessibility bus"_s;
    // The launch shows the cinema window, in the web helper beside the
    // program; the person reaches for the tray once it is there.
    const QString helper = bundle() + u"/vesk-web"_s;
    if (!waitFor(
            [&s, &helper] {
                const pid_t pid = quelt::test::runningPid(helper);
                return pid != 0 && !s.reader.showing(s.reader.applicationOf(pid)).isEmpty();
            },
            60000))
        return u"no cinema window"_s;
    if (!waitFor([&s] { return !s.desktop->trayItems().isEmpty(); }, 20000))
        return u"no tray item registered"_s;
    return {};
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Isolation::skipReason().isEmpty()) return;
        session = new Session;
        session->failure = install(*session);
        if (session->failure.isEmpty()) session->failure = launch(*session);
    }

    static void TearDownTestSuite() {
        if (!session) return;
        if (session->program) {
            session->program->disconnect();
            session->program->terminate();
            if (!session->program->waitForFinished(10000)) session->program->kill();
            session->program->waitForFinished(5000);
        }
        Isolation::stop(session->service);
        session->world.reset();
        session->desktop.reset();
        delete session;
        session = nullptr;
    }

    void SetUp() override {
        if (!Isolation::skipReason().isEmpty())
            GTEST_SKIP() << Isolation::skipReason().toStdString();
        ASSERT_TRUE(session && session->failure.isEmpty()) << session->failure.toStdString();
        ASSERT_EQ(session->program->state(), QProcess::Running) << "the program ended";
    }

    static ScreenReader& reader() { return session->reader; }
    static QString application() { return session->application; }
    static std::optional<ScreenReader::Node> named(const QString& name) {
        return reader().named(application(), name);
    }
    static bool shows(const QString& name) { return named(name).has_value(); }
    static std::string onScreen() { return reader().dump(application()).toStdString(); }

    // The panel's status line says `word` (the clock may follow it).
    static bool says(const QString& word) {
        return reader()
            .find(application(),
                  [&](const ScreenReader::Node& node) {
                      return node.name == word || node.name.startsWith(word + u", "_s);
                  })
            .has_value();
    }

    // The person's click in the middle of what is named so, once it stands
    // still on the screen (a window that just opened may still be placed).
    static bool clickOn(const QString& name) {
        QRect place;
        int same = 0;
        const bool still = waitFor(
            [&] {
                const std::optional<ScreenReader::Node> node = named(name);
                const QRect now = node ? reader().extents(*node) : QRect();
                same = !now.isEmpty() && now == place ? same + 1 : 0;
                place = now;
                return same == 3;
            },
            10000);
        return still && session->person.click(place.center());
    }

    // The popover, opened by the tray's click unless it is open.
    static bool openPanel() {
        if (shows(u"Связь"_s)) return true;
        session->desktop->clickTrayItem();
        // The process's first popover builds its scene and its effects: on a
        // loaded machine that takes a while.
        return waitFor([] { return shows(u"Связь"_s); }, 60000);
    }

    // What is named so in the panel, once the person has scrolled the panel
    // down to it (the panel shows one screenful at a time).
    static std::optional<ScreenReader::Node> scrolledTo(const QString& name) {
        std::optional<ScreenReader::Node> node;
        waitFor(
            [&] {
                openPanel();
                if ((node = named(name))) return true;
                if (const std::optional<ScreenReader::Node> panel = named(u"Связь"_s))
                    session->person.scrollDown(reader().extents(*panel).center(), 3);
                return false;
            },
            60000);
        return node;
    }

    static bool waitUntilSaid(const QString& word, int timeoutMs) {
        return waitFor(
            [&] {
                openPanel();
                return says(word);
            },
            timeoutMs);
    }

    // The setup link the Secret Service holds for the program.
    static QString keychainLink() {
        QProcess lookup;
        lookup.setProcessChannelMode(QProcess::MergedChannels);
        lookup.start(u"secret-tool"_s,
                     {u"search"_s, u"--all"_s, u"user"_s, u"subscription-link"_s});
        if (!lookup.waitForFinished(10000)) return {};
        QByteArray secret;
        bool base64 = false;
        for (const QByteArray& line : lookup.readAllStandardOutput().split('\n')) {
            if (line.startsWith("secret = ")) secret = line.mid(9);
            if (line == "attribute.type = base64") base64 = true;
        }
        return QString::fromUtf8(base64 ? QByteArray::fromBase64(secret) : secret);
    }

    static QStringList pkexecArguments() {
        QFile file(pkexecAsked());
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList arguments;
        for (const QByteArray& argument : file.readAll().split('\0'))
            arguments.append(QString::fromUtf8(argument));
        arguments.removeLast();
        return arguments;
    }

    static bool coreRuns() { return quelt::test::runningPid(core()) != 0; }
    static bool interfaceUp() {
        return !ip({u"link"_s, u"show"_s, u"dev"_s, tunnel::PolicyRoutes::standardPlan().tunName})
                    .isEmpty();
    }

    // The setup screen's field takes the link by the keyboard's paste; the
    // panel then shows the orb.
    static void pasteSetup(const QString& link) {
        const QString name = u"Ссылка на настройку"_s;
        ASSERT_TRUE(shows(name)) << onScreen();
        QGuiApplication::clipboard()->setText(link);
        const auto typesThere = [&] {
            const std::optional<ScreenReader::Node> field = named(name);
            return field && reader().isFocused(*field) && reader().inActiveWindow(*field);
        };
        const auto holds = [&] {
            const std::optional<ScreenReader::Node> field = named(name);
            return field && reader().text(*field) == link;
        };
        // The person clicks into the field until the keyboard types there,
        // then pastes; a click that came before the window could take the
        // keyboard is made again, as a person would.
        for (int attempt = 0; attempt < 5 && !holds(); ++attempt) {
            if (!typesThere()) {
                ASSERT_TRUE(clickOn(name)) << onScreen();
                if (!waitFor(typesThere, 3000)) continue;
            }
            ASSERT_TRUE(session->person.pressWithControl('v'));
            waitFor(holds, 5000);
        }
        ASSERT_TRUE(holds()) << onScreen();
        ASSERT_TRUE(clickOn(u"Добавить"_s)) << onScreen();
        ASSERT_TRUE(waitFor([] { return shows(u"Подключение"_s); }, 30000)) << onScreen();
    }

    // The program ended and started again, as a person does: its tray item
    // is the new one.
    static void relaunch() {
        const qsizetype items = session->desktop->trayItems().size();
        session->program->terminate();
        ASSERT_TRUE(session->program->waitForFinished(20000));
        session->program.reset();
        const QString why = launch(*session);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        ASSERT_TRUE(waitFor([&] { return session->desktop->trayItems().size() > items; }, 20000));
    }

    // The approval card's button, pressed once the card shows it.
    static void approve() {
        ASSERT_TRUE(waitFor([] { return shows(u"Открыть окно установки"_s); }, 30000))
            << onScreen();
        QFile::remove(pkexecEnded());
        ASSERT_TRUE(clickOn(u"Открыть окно установки"_s));
    }
};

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
            return session->output.contains(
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

TEST_F(Installed, ApprovedTheTunnelConnectsAndDisconnects) {
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(shows(u"Подключение"_s)) << onScreen();
    ASSERT_TRUE(clickOn(u"Подключение"_s));
    ASSERT_NO_FATAL_FAILURE(approve());

    // The system's service manager starts the installed service once the
    // installation has put it in place, as its socket unit would.
    ASSERT_TRUE(waitFor([] { return QFileInfo::exists(pkexecEnded()); }, 60000));
    QFile ended(pkexecEnded());
    ASSERT_TRUE(ended.open(QIODevice::ReadOnly));
    ASSERT_EQ(ended.readAll().trimmed(), "0");
    ASSERT_TRUE(QFileInfo(installedService()).isExecutable());
    struct stat installed {};
    ASSERT_EQ(::stat(QFile::encodeName(installedService()).constData(), &installed), 0);
    EXPECT_EQ(installed.st_uid, 0u);
    EXPECT_EQ(installed.st_mode & 022, 0u);
    session->service =
        Isolation::spawn({installedService(), u"--core"_s, u"xray"_s, u"--allow-uid"_s, u"0"_s,
                          u"--state"_s, Isolation::root() + u"/state"_s});
    ASSERT_GT(session->service, 0);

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
    QProcess step;
    QProcessEnvironment root;
    root.insert(u"PATH"_s, u"/usr/sbin:/usr/bin:/sbin:/bin"_s);
    root.insert(u"PKEXEC_UID"_s, u"0"_s);
    step.setProcessEnvironment(root);
    step.setProcessChannelMode(QProcess::ForwardedChannels);
    step.start(
        olderProgram,
        {u"--install"_s, u"--core"_s, u"xray"_s, u"--sha256"_s,
         QString::fromLatin1(QCryptographicHash::hash(older, QCryptographicHash::Sha256).toHex())});
    ASSERT_TRUE(step.waitForFinished(30000));
    ASSERT_EQ(step.exitCode(), 0);
    const auto installedBytes = [] {
        QFile file(installedService());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_EQ(installedBytes(), older);
    const auto startService = [] {
        session->service =
            Isolation::spawn({installedService(), u"--core"_s, u"xray"_s, u"--allow-uid"_s, u"0"_s,
                              u"--state"_s, Isolation::root() + u"/state"_s});
        return session->service > 0;
    };
    ASSERT_TRUE(startService());

    // This bundle's tray starts anew and connects: the card says that the
    // service is updated, and asks once.
    ASSERT_NO_FATAL_FAILURE(relaunch());
    QFile::remove(pkexecPrompts());
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(clickOn(u"Подключение"_s));
    EXPECT_TRUE(waitFor([] { return shows(u"Обнови службу подключения"_s); }, 30000)) << onScreen();
    ASSERT_NO_FATAL_FAILURE(approve());
    ASSERT_TRUE(waitFor([] { return QFileInfo::exists(pkexecEnded()); }, 60000));
    QFile ended(pkexecEnded());
    ASSERT_TRUE(ended.open(QIODevice::ReadOnly));
    ASSERT_EQ(ended.readAll().trimmed(), "0");
    EXPECT_EQ(installedBytes(), ours);
    // The service manager restarts the service on the new program.
    Isolation::stop(session->service);
    ASSERT_TRUE(startService());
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
// the service: the person started it by hand, as the panel once said. A
// dismissed password dialog leaves the tunnel and the card as they were;
// approved, the panel says what to stop and what to start, and the person
// runs exactly that: one service runs then, the tray follows it at once,
// and once stopped, nothing of the tunnel holds the machine's traffic.
TEST_F(Installed, AnUpdateWhileConnectedWithoutSystemdGoesAsThePanelSays) {
    const QString uid = QString::number(::getuid());
    const QByteArray ours = installedBytes();
    ASSERT_FALSE(ours.isEmpty());
    Isolation::stop(session->service);
    session->service = 0;
    ASSERT_TRUE(waitFor([] { return servicesRunning().isEmpty(); }, 15000))
        << servicesRunning().size();

    // The bundle's build, started by hand, connects; kept on, as by default.
    const pid_t first = Isolation::spawn({installedService(), u"--allow-uid"_s, uid});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(waitUntilSaid(u"Включить"_s, 30000)) << onScreen();
    ASSERT_TRUE(clickOn(u"Подключение"_s));
    ASSERT_TRUE(waitUntilSaid(u"Подключено"_s, 60000)) << onScreen();

    // An older build in its place, as an older Vesk left it: installed by
    // its own step and started by hand beside the running one, which hands
    // over to it; the kept-on tunnel comes back on it, and the tray
    // follows.
    const QByteArray older = ours + "\nanother build\n";
    const QString olderProgram = Isolation::root() + u"/older-by-hand/vesk-tunneld"_s;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(olderProgram).absolutePath()));
    ASSERT_TRUE(writeProgram(olderProgram, older));
    ASSERT_TRUE(installStep(olderProgram, older));
    ASSERT_EQ(installedBytes(), older);
    const pid_t previous = Isolation::spawn({installedService(), u"--allow-uid"_s, uid});
    ASSERT_GT(previous, 0);
    session->service = previous;
    ASSERT_TRUE(waitFor([&] { return servicesRunning() == QList<pid_t>{previous}; }, 30000));
    Isolation::stop(first);
    EXPECT_TRUE(waitUntilSaid(u"Подключено"_s, 60000)) << onScreen();

    // This bundle's tray, started anew, finds the older build under the
    // running tunnel: the card offers the update.
    ASSERT_NO_FATAL_FAILURE(relaunch());
    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(waitUntilSaid(u"Подключено"_s, 60000)) << onScreen();
    ASSERT_TRUE(waitFor([] { return shows(u"Обнови службу подключения"_s); }, 30000)) << onScreen();

    // The password dialog dismissed: the tunnel was never stopped, and the
    // card is there to be pressed again.
    QFile cancels(pkexecCancels());
    ASSERT_TRUE(cancels.open(QIODevice::WriteOnly));
    cancels.close();
    ASSERT_NO_FATAL_FAILURE(approve());
    ASSERT_TRUE(waitFor([] { return QFileInfo::exists(pkexecEnded()); }, 30000));
    EXPECT_TRUE(waitFor([] { return shows(u"Открыть окно установки"_s); }, 15000)) << onScreen();
    EXPECT_TRUE(shows(u"Обнови службу подключения"_s)) << onScreen();
    EXPECT_TRUE(says(u"Подключено"_s)) << onScreen();
    EXPECT_TRUE(coreRuns());
    EXPECT_TRUE(interfaceUp());
    EXPECT_EQ(servicesRunning(), QList<pid_t>{previous});
    EXPECT_EQ(installedBytes(), older);

    // Approved: installed, and no service manager restarts the service.
    // The tunnel runs on meanwhile; the panel says what to stop and what
    // to start.
    ASSERT_TRUE(cancels.remove());
    ASSERT_NO_FATAL_FAILURE(approve());
    ASSERT_TRUE(waitFor([] { return QFileInfo::exists(pkexecEnded()); }, 60000));
    QFile ended(pkexecEnded());
    ASSERT_TRUE(ended.open(QIODevice::ReadOnly));
    ASSERT_EQ(ended.readAll().trimmed(), "0");
    EXPECT_EQ(installedBytes(), ours);
    // The panel's sentence, as the program logs what the panel shows under
    // the status line (below the panel's first screenful).
    QString words;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QByteArray& line : session->output.split('\n'))
                if (line.contains("--stop")) words = QString::fromUtf8(line);
            return !words.isEmpty();
        },
        60000))
        << onScreen();
    EXPECT_TRUE(words.contains(u"останови прежнюю"_s)) << words.toStdString();
    EXPECT_TRUE(words.contains(u"запусти новую"_s)) << words.toStdString();
    // The start command, copyable, is on the panel.
    EXPECT_TRUE(shows(installedService() + u" --allow-uid "_s + uid)) << onScreen();
    EXPECT_TRUE(says(u"Подключено"_s)) << onScreen();
    EXPECT_TRUE(coreRuns());
    static const QRegularExpression command(u"/\\S+/vesk-tunneld(?: --[a-z-]+(?: [0-9]+)?)+"_s);
    QStringList commands;
    for (const QRegularExpressionMatch& match : command.globalMatch(words))
        commands.append(match.captured());
    ASSERT_EQ(commands, (QStringList{installedService() + u" --stop"_s,
                                     installedService() + u" --allow-uid "_s + uid}))
        << words.toStdString();

    // The person runs them, in order, as root.
    QProcess stop;
    stop.setProcessChannelMode(QProcess::ForwardedChannels);
    stop.start(commands.at(0).split(u' ').first(), commands.at(0).split(u' ').mid(1));
    ASSERT_TRUE(stop.waitForFinished(30000));
    EXPECT_EQ(stop.exitCode(), 0);
    const pid_t fresh = Isolation::spawn(commands.at(1).split(u' '));
    ASSERT_GT(fresh, 0);
    session->service = fresh;
    ASSERT_TRUE(waitFor([&] { return servicesRunning() == QList<pid_t>{fresh}; }, 15000));
    const pid_t tray = pid_t(session->program->processId());
    EXPECT_TRUE(waitFor([&] { return talksTo(tray, fresh); }, 5000))
        << "the tray does not follow the new service";
    Isolation::stop(previous);
    EXPECT_EQ(servicesRunning(), QList<pid_t>{fresh});

    // The older service took its tunnel with it, and the panel says so.
    EXPECT_TRUE(waitUntilSaid(u"Включить"_s, 30000)) << onScreen();
    EXPECT_FALSE(coreRuns());
    EXPECT_FALSE(interfaceUp());
    EXPECT_TRUE(firewallTable().isEmpty());

    // Connected again through the new service, asking nothing, and stopped:
    // nothing of the tunnel stays to hold the machine's traffic.
    QFile::remove(pkexecPrompts());
    ASSERT_TRUE(clickOn(u"Подключение"_s));
    EXPECT_TRUE(waitUntilSaid(u"Подключено"_s, 60000)) << onScreen();
    EXPECT_FALSE(QFileInfo::exists(pkexecPrompts()));
    EXPECT_FALSE(firewallTable().isEmpty());
    ASSERT_TRUE(clickOn(u"Подключение"_s));
    EXPECT_TRUE(waitUntilSaid(u"Включить"_s, 30000)) << onScreen();
    EXPECT_TRUE(
        waitFor([] { return !coreRuns() && !interfaceUp() && firewallTable().isEmpty(); }, 15000));
    EXPECT_FALSE(
        ip({u"rule"_s, u"show"_s})
            .contains(QByteArray::number(tunnel::PolicyRoutes::standardPlan().priority) + ":"));
}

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
    ASSERT_TRUE(waitFor([&] { return !(box = reader().extents(*card)).isEmpty(); }, 5000));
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
    EXPECT_TRUE(session->output.contains(
        "Vesk: процесс окон кинозала и ускорителя (vesk-web) завершился (сигнал 9); "
        "запускаю его снова."));
    EXPECT_EQ(told(), 0);

    ASSERT_EQ(::kill(second, SIGKILL), 0);
    EXPECT_TRUE(waitFor([&] { return told() == 1; }, 20000));
    EXPECT_TRUE(session->output.contains(
        "Vesk: процесс окон кинозала и ускорителя (vesk-web) снова завершился (сигнал 9); "
        "его окна закрыты."));
    EXPECT_EQ(session->program->state(), QProcess::Running) << "the program itself goes on";
}

// Whatever the steps above did, neither program printed a warning of its
// QML or its scripts (a line naming a .qml or .js file of the program).
TEST_F(Installed, NeitherProgramPrintedAQmlOrScriptWarning) {
    EXPECT_EQ(quelt::test::QmlWarnings::inOutput(session->output), QStringList());
    // Nor the web engine's start-up report, nor Qt's complaints about the web
    // engine's own types: nobody asked for Qt's logging.
    for (const QByteArray& dump : {QByteArray("qt.webenginecontext"), QByteArray("Init Parameters"),
                                   QByteArray("You should not use it as a QML type")})
        EXPECT_FALSE(session->output.contains(dump)) << dump.constData();
}

}  // namespace
}  // namespace vesk::e2e
