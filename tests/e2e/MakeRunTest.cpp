// `make run` at a terminal with no display and no session bus (a server
// reached over ssh): tools/run.sh starts the built program under Xvfb with a
// private session bus and a keyring of its own. A setup link handed to a
// second start from another terminal reaches that program; the link it
// adds there is stored without any prompt, and the next run's program reads
// it again.
#include "Isolation.h"
#include "KeychainLink.h"
#include "Person.h"
#include "ScreenReader.h"
#include "ServiceWorld.h"

#include "PrivateDisplay.h"
#include "RunningProgram.h"
#include "base/JsonSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>

namespace vesk::e2e {
namespace {

using namespace Qt::StringLiterals;

QString home() {
    return Isolation::root() + u"/terminal-home"_s;
}

// A user's terminal on a server: a home, the system's PATH and a runtime
// folder; no display, no session bus, no keyring. `runtime`: a login over
// ssh without a session manager names no runtime folder.
QProcessEnvironment terminal(bool runtime = true) {
    QProcessEnvironment environment;
    environment.insert(u"HOME"_s, home());
    environment.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
    environment.insert(u"USER"_s, u"root"_s);
    environment.insert(u"LANG"_s, u"C.UTF-8"_s);
    if (runtime) environment.insert(u"XDG_RUNTIME_DIR"_s, home() + u"/runtime"_s);
    return environment;
}

// What the program says on the terminal: the whole of what it reads there.
const QString runsWithoutAScreen =
    u"Vesk работает без экрана. Ссылку на настройку ему передаёт make run LINK=… из другого "
    u"терминала; Ctrl-C завершает его.\n"_s;
const QString linkWaits =
    u"Ссылка на настройку ждёт в поле Vesk и сохранится, только когда в нём нажмут "
    u"«Добавить».\n"_s;

// The environment of a running process, by name.
QMap<QString, QString> environmentOf(pid_t pid) {
    QMap<QString, QString> found;
    QFile file(u"/proc/%1/environ"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return found;
    for (const QByteArray& entry : file.readAll().split('\0')) {
        const qsizetype at = entry.indexOf('=');
        if (at > 0)
            found.insert(QString::fromUtf8(entry.left(at)), QString::fromUtf8(entry.mid(at + 1)));
    }
    return found;
}

// In the child, before its program: what a terminal's shell does for each
// command it starts. A process group of its own, and Ctrl-C's signals at
// their defaults: this test may itself run with SIGINT and SIGQUIT ignored
// (started by a script's `&`), and its commands would inherit that, never to
// see the Ctrl-C sent to them, as no command at a terminal is started. And
// it goes when the test goes.
void startAsATerminalDoes() {
    ::setpgid(0, 0);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// tools/run.sh running `arguments`, as `make run` runs it, in a process
// group of its own: whatever it started (the display, the bus, the program)
// goes with it.
class RunScript {
public:
    explicit RunScript(const QStringList& arguments, bool runtime = true)
        : RunScript(u"bash"_s,
                    QStringList{QStringLiteral(VESK_SOURCE_ROOT) + u"/tools/run.sh"_s} + arguments,
                    home(), runtime) {}
    // `program` with `arguments` in `folder`, at the same terminal.
    RunScript(const QString& program, const QStringList& arguments, const QString& folder,
              bool runtime, const QProcessEnvironment& more = {}) {
        QProcessEnvironment environment = terminal(runtime);
        environment.insert(more);
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(folder);
        // The terminal: both outputs together.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setChildProcessModifier(startAsATerminalDoes);
        process_.start(program, arguments);
        group_ = pid_t(process_.processId());
    }
    ~RunScript() {
        if (process_.state() == QProcess::NotRunning) return;
        const pid_t group = pid_t(process_.processId());
        ::kill(-group, SIGTERM);
        if (!process_.waitForFinished(10000)) ::kill(-group, SIGKILL);
        process_.waitForFinished(5000);
    }

    // The program this run started, once it runs (0 when it did not within
    // a minute). A process shows the program's file as soon as its exec
    // begins, but its environment only once the kernel has laid it out, a
    // little later: until then /proc reads it empty, so the program is
    // taken only when its environment can be read.
    pid_t program() {
        pid_t pid = 0;
        const pid_t script = pid_t(process_.processId());
        if (!QTest::qWaitFor(
                [&] {
                    pid = quelt::test::runningPid(QStringLiteral(VESK_PROGRAM), script);
                    return pid != 0 && !environmentOf(pid).isEmpty();
                },
                60000))
            return 0;
        return pid;
    }

    // Ends the program, as the end of a session does, and waits for the
    // script to end with it.
    bool end(pid_t program) {
        ::kill(program, SIGTERM);
        return process_.waitForFinished(60000);
    }

    // Ctrl-C at its terminal: the signal goes to every process of the
    // terminal's foreground group.
    bool interrupt() {
        ::kill(-pid_t(process_.processId()), SIGINT);
        return process_.waitForFinished(60000);
    }

    // The process group of the run: whatever it started and did not put
    // in a session of its own, also after the script itself has ended.
    pid_t group() const { return group_; }

    // What the terminal shows so far.
    QString output() {
        shown_ += process_.readAll();
        return QString::fromUtf8(shown_);
    }

private:
    QProcess process_;
    pid_t group_ = 0;
    QByteArray shown_;
};

// The processes of the process groups `groups` (this test's runs and
// starts: other tests' programs and displays, running at the same time, are
// none of its business).
QList<pid_t> processesOf(const QList<pid_t>& groups) {
    QList<pid_t> found;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric) continue;
        const pid_t group = quelt::test::groupOf(pid);
        if (group != 0 && groups.contains(group)) found.append(pid);
    }
    return found;
}

// How many processes of `groups` run `program` (the file itself, as
// runningPid compares it).
int runningCount(const QString& program, const QList<pid_t>& groups) {
    struct stat wanted {};
    if (::stat(QFile::encodeName(program).constData(), &wanted) != 0) return 0;
    int count = 0;
    for (const pid_t pid : processesOf(groups)) {
        struct stat running {};
        if (::stat(QFile::encodeName(u"/proc/%1/exe"_s.arg(pid)).constData(), &running) == 0 &&
            running.st_dev == wanted.st_dev && running.st_ino == wanted.st_ino)
            ++count;
    }
    return count;
}

// How many X servers (Xvfb) of `groups` run.
int displaysRunning(const QList<pid_t>& groups) {
    int count = 0;
    for (const pid_t pid : processesOf(groups))
        if (QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(pid)).endsWith(u"/Xvfb"_s)) ++count;
    return count;
}

// A start at another terminal of the same user (no display, no bus), to
// its end: its exit status and what it wrote to its error output.
struct Ended {
    // The process group the start ran in.
    pid_t group = 0;
    int status = -1;
    QString output;
    QString errors;
};
Ended startAtTerminal(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(terminal());
    process.setWorkingDirectory(home());
    // In a group of its own: a start that did not hand over and runs on
    // goes with all it started.
    process.setChildProcessModifier(startAsATerminalDoes);
    process.start(program, arguments);
    Ended ended;
    ended.group = pid_t(process.processId());
    if (!process.waitForFinished(60000)) {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished(5000);
        return ended;
    }
    if (process.exitStatus() != QProcess::NormalExit) return ended;
    ended.status = process.exitCode();
    ended.output = QString::fromUtf8(process.readAllStandardOutput());
    ended.errors = QString::fromUtf8(process.readAllStandardError());
    return ended;
}

// Whether a keyring's password prompt runs in the program's session: gcr's
// prompter, which the Secret Service starts on the session's bus to ask for
// a keyring's password, holds one of its names there while it asks.
bool promptRuns(const QMap<QString, QString>& session) {
    for (const QString& name :
         {u"org.gnome.keyring.SystemPrompter"_s, u"org.gnome.keyring.PrivatePrompter"_s}) {
        QProcess ask;
        ask.start(u"dbus-send"_s, {u"--bus="_s + session.value(u"DBUS_SESSION_BUS_ADDRESS"_s),
                                   u"--print-reply=literal"_s, u"--dest=org.freedesktop.DBus"_s,
                                   u"/org/freedesktop/DBus"_s,
                                   u"org.freedesktop.DBus.NameHasOwner"_s, u"string:"_s + name});
        if (ask.waitForFinished(30000) && ask.readAllStandardOutput().contains("true")) return true;
    }
    return false;
}

// What the program's session's Secret Service holds as the setup link.
QString keychainLink(const QMap<QString, QString>& session) {
    QProcessEnvironment environment = terminal();
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.value(u"DBUS_SESSION_BUS_ADDRESS"_s));
    return e2e::keychainLink(environment);
}

// The screen of the program's display, saved into the folder VESK_E2E_SHOTS
// names (for a person to look at); nothing without it.
void saveScreen(Person& person, const QString& name) {
    const QString folder = qEnvironmentVariable("VESK_E2E_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    person.look().save(QDir(folder).filePath(name + u".png"_s));
}

class MakeRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Isolation::skipReason().isEmpty()) return;
        world = new ServiceWorld;
        if (!world->isListening())
            failure = u"the service's origin does not listen on 443"_s;
        else
            failure = Isolation::trustOnly(world->authority().toPem());
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    void SetUp() override {
        if (!Isolation::skipReason().isEmpty())
            GTEST_SKIP() << Isolation::skipReason().toStdString();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        // Each test is a user's first `make run`: nothing stored by an
        // earlier one (a setup in the keyring, the program's settings).
        QDir(home()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home() + u"/runtime"_s));
        ::chmod(QFile::encodeName(home() + u"/runtime"_s).constData(), 0700);
    }

    static inline ServiceWorld* world = nullptr;
    static inline QString failure;
};

// With no display and no program running, the program says so in one line
// and ends with a status.
TEST_F(MakeRun, AStartWithoutADisplayOrARunningProgramSaysSo) {
    const Ended ended =
        startAtTerminal(QStringLiteral(VESK_PROGRAM), {u"quelt://add?url=https%3A%2F%2Fa.test"_s});
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.errors.count(u'\n'), 1) << ended.errors.toStdString();
    EXPECT_TRUE(ended.errors.startsWith(u"Vesk не запустился: нет экрана"_s))
        << ended.errors.toStdString();
}

TEST_F(MakeRun, ASetupAddedWithoutADesktopIsStillThereAtTheNextRun) {
    const QString link = world->setupLink(u"make-run-token"_s);
    // A setup link opened later (a quelt: link): the panel offers it in its
    // field.
    const QString opened =
        u"quelt://add?url="_s + QString::fromLatin1(QUrl::toPercentEncoding(link));

    // `make run`, without a link.
    RunScript first({QStringLiteral(VESK_PROGRAM)});
    const pid_t program = first.program();
    ASSERT_NE(program, 0) << "tools/run.sh did not start the program";
    const QMap<QString, QString> session = environmentOf(program);
    ASSERT_FALSE(session.value(u"DISPLAY"_s).isEmpty());
    ASSERT_FALSE(session.value(u"DBUS_SESSION_BUS_ADDRESS"_s).isEmpty());
    // The display goes with the program: the person leaves it first.
    auto person =
        std::make_unique<Person>(session.value(u"DISPLAY"_s), session.value(u"XAUTHORITY"_s));
    ASSERT_TRUE(person->isThere());

    // A screen reader joins the program's session and presses the panel's
    // button, as its user would.
    ASSERT_GT(
        Isolation::spawn(
            {u"env"_s,
             u"DBUS_SESSION_BUS_ADDRESS="_s + session.value(u"DBUS_SESSION_BUS_ADDRESS"_s),
             u"DISPLAY="_s + session.value(u"DISPLAY"_s),
             u"XAUTHORITY="_s + session.value(u"XAUTHORITY"_s),
             u"/usr/libexec/at-spi-bus-launcher"_s, u"--launch-immediately"_s, u"--a11y=1"_s}),
        0);
    ScreenReader reader;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reader.join(session.value(u"DBUS_SESSION_BUS_ADDRESS"_s)).isEmpty(); },
        15000));

    QString application;
    // Once its panel is up, from another terminal with neither display nor
    // bus: the program is started again with the link, hands it to the
    // running one and ends.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (application.isEmpty()) application = reader.applicationOf(program);
            return !application.isEmpty();
        },
        60000));
    ASSERT_TRUE(QFile::exists(home() + u"/runtime/app.quelt.mac/session"_s))
        << "the session was not written down";
    const Ended handed = startAtTerminal(QStringLiteral(VESK_PROGRAM), {opened});
    EXPECT_EQ(handed.status, 0) << handed.errors.toStdString();
    // Nobody sees the field the link waits in: the terminal says so.
    EXPECT_EQ(handed.output, linkWaits);
    EXPECT_EQ(handed.errors, QString());
    EXPECT_EQ(runningCount(QStringLiteral(VESK_PROGRAM), {first.group(), handed.group}), 1);
    std::optional<ScreenReader::Node> add;
    bool prompted = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            prompted = prompted || promptRuns(session);
            if (application.isEmpty()) application = reader.applicationOf(program);
            const std::optional<ScreenReader::Node> field =
                reader.named(application, u"Ссылка на настройку"_s);
            add = reader.named(application, u"Добавить"_s);
            return field && reader.text(*field) == link && add;
        },
        60000))
        << reader.dump(application).toStdString();
    ASSERT_TRUE(reader.press(*add));

    const bool stored = QTest::qWaitFor(
        [&] {
            prompted = prompted || promptRuns(session);
            return world->requestsTo(u"/sub/make-run-token"_s) == 1 &&
                   keychainLink(session) == link;
        },
        60000);
    saveScreen(*person, u"make-run-first"_s);
    EXPECT_TRUE(stored) << "requests: " << world->requestsTo(u"/sub/make-run-token"_s)
                        << reader.dump(application).toStdString();
    EXPECT_FALSE(prompted || promptRuns(session)) << "a keyring prompt opened";
    // The panel shows the stored setup's orb.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return reader.named(application, u"Подключение"_s).has_value(); }, 30000))
        << reader.dump(application).toStdString();
    person.reset();
    EXPECT_TRUE(first.end(program)) << "tools/run.sh did not end with the program";
    EXPECT_EQ(first.output(), runsWithoutAScreen);

    // Later, the setup is due for a refresh: the next run's program reads
    // the link from its keyring again and fetches the setup behind it.
    {
        auto defaults =
            quelt::JsonSettings::open(home() + u"/.config/app.quelt.mac/app.quelt.mac.json"_s);
        ASSERT_TRUE(defaults->contains(u"profile.refreshedBuild"_s));
        defaults->setValue(u"profile.refreshedBuild"_s, u"an earlier build"_s);
    }
    RunScript second({QStringLiteral(VESK_PROGRAM)});
    const pid_t again = second.program();
    ASSERT_NE(again, 0);
    const QMap<QString, QString> secondSession = environmentOf(again);

    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            prompted = prompted || promptRuns(secondSession);
            return world->requestsTo(u"/sub/make-run-token"_s) == 2;
        },
        60000))
        << "requests: " << world->requestsTo(u"/sub/make-run-token"_s);
    // `make run` again meanwhile, from another terminal: it brings no second
    // display or program, the running one takes its link.
    {
        const Ended handedOn =
            startAtTerminal(u"bash"_s, {QStringLiteral(VESK_SOURCE_ROOT) + u"/tools/run.sh"_s,
                                        QStringLiteral(VESK_PROGRAM), opened});
        EXPECT_EQ(handedOn.status, 0) << handedOn.errors.toStdString();
        EXPECT_EQ(handedOn.output, linkWaits);
        EXPECT_EQ(handedOn.errors, QString());
        EXPECT_EQ(runningCount(QStringLiteral(VESK_PROGRAM), {second.group(), handedOn.group}), 1);
    }
    {
        // Once the program's cinema window is on its screen.
        const QMap<QString, QString> later = environmentOf(again);
        Person there(later.value(u"DISPLAY"_s), later.value(u"XAUTHORITY"_s));
        // A window that never shows still leaves its screen saved for a
        // person; this test's check is the prompt's.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                const QImage screen = there.look();
                return !screen.isNull() && screen.pixel(screen.width() / 2, 200) != qRgb(0, 0, 0);
            },
            30000));
        prompted = prompted || promptRuns(secondSession);
        saveScreen(there, u"make-run-second"_s);
    }
    EXPECT_FALSE(prompted || promptRuns(secondSession)) << "a keyring prompt opened";
    EXPECT_TRUE(second.end(again)) << "tools/run.sh did not end with the program";
    EXPECT_EQ(second.output(), runsWithoutAScreen);
}

// `make run LINK=…` over ssh, where the login named no runtime folder: the
// terminal reads the program's own lines and nothing else (what the display,
// the bus and the libraries say goes to the run's log), also when Ctrl-C
// ends it all.
TEST_F(MakeRun, AHeadlessStartSaysOnlyItsOwnLinesToItsEnd) {
    const QString runtime = u"/tmp/vesk-%1"_s.arg(::getuid());
    const QString opened =
        u"quelt://add?url="_s +
        QString::fromLatin1(QUrl::toPercentEncoding(world->setupLink(u"make-run-quiet"_s)));
    RunScript run({QStringLiteral(VESK_PROGRAM), opened}, false);
    const pid_t program = run.program();
    ASSERT_NE(program, 0) << "tools/run.sh did not start the program";
    // The program's runtime folder is made, the user's own and closed to others.
    EXPECT_EQ(environmentOf(program).value(u"XDG_RUNTIME_DIR"_s), runtime);
    struct stat folder {};
    ASSERT_EQ(::lstat(QFile::encodeName(runtime).constData(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.st_uid, ::getuid());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return run.output() == runsWithoutAScreen + linkWaits; }, 60000))
        << run.output().toStdString();
    EXPECT_TRUE(run.interrupt()) << "tools/run.sh did not end on Ctrl-C";
    EXPECT_EQ(run.output(), runsWithoutAScreen + linkWaits);
    // Nothing of the run is left: the program, its display, the record of
    // its session (removed as the script ends, just after the program).
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return runningCount(QStringLiteral(VESK_PROGRAM), {run.group()}) == 0 &&
                   displaysRunning({run.group()}) == 0 &&
                   !QFile::exists(runtime + u"/app.quelt.mac/session"_s);
        },
        30000))
        << "still running: " << runningCount(QStringLiteral(VESK_PROGRAM), {run.group()})
        << " programs, " << displaysRunning({run.group()}) << " displays; the session record "
        << (QFile::exists(runtime + u"/app.quelt.mac/session"_s) ? "kept" : "gone");
    // The link was not stored without the user's press.
    EXPECT_EQ(world->requestsTo(u"/sub/make-run-quiet"_s), 0);
}

// `make run LINK=…` itself, typed in the source folder over ssh with the
// program built: the terminal reads, line by line, the program's own lines
// and nothing else, from the build's look (nothing to do) to the end of
// Ctrl-C (no word of make's about the interruption).
TEST_F(MakeRun, MakeRunPrintsOnlyTheProgramsLines) {
    const QString opened =
        u"quelt://add?url="_s +
        QString::fromLatin1(QUrl::toPercentEncoding(world->setupLink(u"make-run-make"_s)));
    // An earlier `make run` declared the program to the desktop (the first
    // one says so in a line of its own).
    const Ended declared = startAtTerminal(
        u"bash"_s, {QStringLiteral(VESK_SOURCE_ROOT) + u"/tools/install-desktop-entry.sh"_s,
                    QStringLiteral(VESK_PROGRAM)});
    ASSERT_EQ(declared.status, 0) << declared.errors.toStdString();
    RunScript run(u"make"_s,
                  {u"run"_s, u"BUILD="_s + QStringLiteral(VESK_BUILD_ROOT), u"LINK="_s + opened},
                  QStringLiteral(VESK_SOURCE_ROOT), false);
    const pid_t program = run.program();
    ASSERT_NE(program, 0) << "make run did not start the program: " << run.output().toStdString();
    const QStringList expected = (runsWithoutAScreen + linkWaits).split(u'\n');
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return run.output() == runsWithoutAScreen + linkWaits; }, 60000))
        << run.output().toStdString();
    EXPECT_TRUE(run.interrupt()) << "make run did not end on Ctrl-C";
    EXPECT_EQ(run.output().split(u'\n'), expected) << run.output().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return runningCount(QStringLiteral(VESK_PROGRAM), {run.group()}) == 0 &&
                   displaysRunning({run.group()}) == 0;
        },
        30000));
}

// A desktop's session for `make run` at its terminal: a display (Xvfb), a
// session bus and an unlocked Secret Service keyring, started as a login
// starts them (their own lines go nowhere near the terminal).
class DesktopSession {
public:
    DesktopSession() {
        const QString folder = home() + u"/desktop"_s;
        QDir().mkpath(folder);
        const QString socket = folder + u"/bus"_s;
        QFile::remove(socket);
        bus = u"unix:path="_s + socket;
        Isolation::spawn({u"dbus-daemon"_s, u"--session"_s, u"--nofork"_s, u"--address="_s + bus});
        if (!QTest::qWaitFor([&] { return QFile::exists(socket); }, 30000)) return;
        const QString keyring = folder + u"/keyring"_s;
        QDir().mkpath(keyring);
        ::chmod(QFile::encodeName(keyring).constData(), 0700);
        Isolation::spawn({u"env"_s, u"DBUS_SESSION_BUS_ADDRESS="_s + bus,
                          u"XDG_DATA_HOME="_s + keyring, u"gnome-keyring-daemon"_s, u"--unlock"_s,
                          u"--components=secrets"_s, u"--control-directory="_s + folder},
                         "\n");
        ready = QTest::qWaitFor(
            [&] {
                QProcess ask;
                ask.start(
                    u"dbus-send"_s,
                    {u"--bus="_s + bus, u"--print-reply=literal"_s,
                     u"--dest=org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                     u"org.freedesktop.DBus.NameHasOwner"_s, u"string:org.freedesktop.secrets"_s});
                return ask.waitForFinished(10000) && ask.readAllStandardOutput().contains("true");
            },
            30000);
    }

    quelt::test::PrivateDisplay display;
    QString bus;
    bool ready = false;
};

// `make run` (tools/run.sh) at a desktop's terminal (a display and a session
// bus named): the program starts straight away, and the terminal reads its own lines
// and nothing else, also once its web windows have drawn (the web engine's
// processes, its GPU process among them, speak of themselves) and after
// Ctrl-C. What the web engine says goes to its log beside the program's
// state.
TEST_F(MakeRun, AStartAtADesktopSaysOnlyItsOwnLines) {
    DesktopSession desktop;
    ASSERT_FALSE(desktop.display.name.isEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(desktop.ready) << "the desktop's keyring did not start";
    QProcessEnvironment session;
    session.insert(u"DISPLAY"_s, QString::fromLatin1(desktop.display.name));
    session.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, desktop.bus);
    // The web engine refuses root's sandbox; a root desktop turns it off.
    session.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
    const QString webLog = home() + u"/.local/state/app.quelt.mac/web.log"_s;
    QFile::remove(webLog);
    // A cinema link: the program opens its web window at once.
    RunScript run(u"bash"_s,
                  {QStringLiteral(VESK_SOURCE_ROOT) + u"/tools/run.sh"_s,
                   QStringLiteral(VESK_PROGRAM), u"vesk://t/1"_s},
                  home(), true, session);
    const pid_t program = run.program();
    ASSERT_NE(program, 0) << "tools/run.sh did not start the program: "
                          << run.output().toStdString();
    EXPECT_EQ(environmentOf(program).value(u"DISPLAY"_s),
              QString::fromLatin1(desktop.display.name));
    // Once the cinema window has drawn on the screen.
    Person person(QString::fromLatin1(desktop.display.name), {});
    ASSERT_TRUE(person.isThere());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage screen = person.look();
            return !screen.isNull() && screen.pixel(screen.width() / 2, 200) != qRgb(0, 0, 0);
        },
        60000))
        << "the cinema window did not draw";
    saveScreen(person, u"make-run-desktop"_s);
    // The web engine has spoken by now, to its log.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(webLog).size() > 0; }, 30000));
    EXPECT_EQ(run.output().split(u'\n'), QStringList{QString()}) << run.output().toStdString();
    EXPECT_TRUE(run.interrupt()) << "make run did not end on Ctrl-C";
    EXPECT_EQ(run.output().split(u'\n'), QStringList{QString()}) << run.output().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return runningCount(QStringLiteral(VESK_PROGRAM), {run.group()}) == 0; }, 30000));
}

}  // namespace
}  // namespace vesk::e2e
