// An update of the installed service while the tunnel is up, on a machine
// where no service manager runs the service: the person runs what the panel
// says, and another account's sends never leave outside the tunnel.
#include "InstalledSession.h"
#include "LanStreams.h"

#include "daemon/ServiceInstall.h"

#include "PeerCredentials.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstring>

namespace vesk::e2e {
namespace {

using namespace Qt::StringLiterals;
using quelt::test::waitFor;

// The process that serves the service's socket, as the kernel names it; 0
// when none does.
pid_t socketHolder() {
    const QByteArray path = QFile::encodeName(tunnel::ServiceInstall::defaultSocket());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path) return 0;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    pid_t holder = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        if (const std::optional<ucred> peer = quelt::peerCredentials(fd)) holder = peer->pid;
    ::close(fd);
    return holder;
}

// Whether process `pid` runs: not ended, reaped or not.
bool runs(pid_t pid) {
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    const char state = close > 0 && text.size() > close + 2 ? text.at(close + 2) : 'X';
    return state != 'Z' && state != 'X';
}

// Which of the services this test started still run.
QList<pid_t> running(const QList<pid_t>& started) {
    QList<pid_t> out;
    for (const pid_t pid : started)
        if (runs(pid)) out.append(pid);
    return out;
}

// The core that the service `service` started, 0 when none runs: a child
// of the service running the core's program file.
pid_t coreOf(pid_t service) {
    struct stat wanted {};
    if (::stat(QFile::encodeName(core()).constData(), &wanted) != 0) return 0;
    const QString tasks = u"/proc/%1/task"_s.arg(service);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks + u'/' + task + u"/children"_s);
        if (!children.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& child : children.readAll().simplified().split(' ')) {
            struct stat running {};
            if (!child.isEmpty() && ::stat("/proc/" + child + "/exe", &running) == 0 &&
                running.st_dev == wanted.st_dev && running.st_ino == wanted.st_ino &&
                runs(pid_t(child.toInt())))
                return pid_t(child.toInt());
        }
    }
    return 0;
}

// An update while connected, on a machine where no service manager runs
// the service: the person started it by hand, as the panel once said. A
// dismissed password dialog leaves the tunnel and the card as they were;
// approved, the panel says to start the new service, and the person runs
// exactly that: it takes over, the kept-on tunnel comes back on it and the
// tray follows it. From the press on, none of another account's sends,
// bound to the LAN's interface or not, reaches the LAN; one service runs
// after, and once the person disconnects, nothing of the tunnel holds the
// machine's traffic.
TEST_F(Installed, AnUpdateWhileConnectedWithoutSystemdGoesAsThePanelSays) {
    const QString uid = QString::number(::getuid());
    // On its own: the person's setup, and this bundle's service installed
    // as its approval installs it.
    ASSERT_NO_FATAL_FAILURE(haveASetup());
    const QString bundled = bundle() + u"/vesk-tunneld"_s;
    QFile source(bundled);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray ours = source.readAll();
    ASSERT_FALSE(ours.isEmpty());
    if (installedBytes() != ours) {
        ASSERT_TRUE(installStep(bundled, ours));
    }
    ASSERT_EQ(installedBytes(), ours);

    // Another account sends all along; without a tunnel (none is up
    // between the tests) every stream reaches the LAN, so the LAN's counts
    // are seen to work.
    LanStreams streams;
    const QString lan = streams.start();
    ASSERT_TRUE(lan.isEmpty()) << lan.toStdString();
    ASSERT_TRUE(streams.reset());
    ASSERT_TRUE(waitFor([&] { return streams.allArrived(); }, 20000))
        << streams.leaks().toStdString();

    // Whatever service ran before goes; the person starts this one by hand
    // at once and connects as soon as the panel offers it.
    Isolation::stop(session->service);
    session->service = 0;
    ASSERT_TRUE(waitFor([] { return socketHolder() == 0; }, 15000));

    // The bundle's build, started by hand, connects; kept on, as by default.
    const pid_t first = Isolation::spawn({installedService(), u"--allow-uid"_s, uid});
    ASSERT_GT(first, 0);
    session->service = first;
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
    ASSERT_TRUE(waitFor(
        [&] {
            return running({first, previous}) == QList<pid_t>{previous} &&
                   socketHolder() == previous;
        },
        30000));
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
    EXPECT_NE(coreOf(previous), 0);
    EXPECT_TRUE(interfaceUp());
    EXPECT_EQ(running({first, previous}), QList<pid_t>{previous});
    EXPECT_EQ(socketHolder(), previous);
    EXPECT_EQ(installedBytes(), older);

    // Approved: installed, and no service manager restarts the service.
    // The tunnel runs on meanwhile. From this press on, another account's
    // sends are counted where they would land.
    ASSERT_TRUE(cancels.remove());
    ASSERT_TRUE(streams.reset());
    // What the program says from the approval on: the dismissed dialog's
    // own sentences came before.
    const qsizetype approvedAt = programLog().size();
    ASSERT_NO_FATAL_FAILURE(approve());
    ASSERT_NO_FATAL_FAILURE(installationEndsWith("0"));
    EXPECT_EQ(installedBytes(), ours);
    QFile::remove(pkexecPrompts());
    // The panel's sentence, as the program logs what the panel shows under
    // the status line (below the panel's first screenful): one command, to
    // start the new service, which takes over from the older one.
    const QString start = installedService() + u" --allow-uid "_s + uid;
    QString words;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QByteArray& line : programLog().mid(approvedAt).split('\n'))
                if (line.contains(start.toUtf8())) words = QString::fromUtf8(line);
            // The last sentence with the command is the panel's now; an
            // earlier one may still be on its way out on a busy machine.
            return words.contains(u"запусти новую"_s, Qt::CaseInsensitive);
        },
        60000))
        << onScreen();
    EXPECT_TRUE(words.contains(u"запусти новую"_s, Qt::CaseInsensitive)) << words.toStdString();
    EXPECT_FALSE(words.contains(u"--stop"_s)) << words.toStdString();
    // The start command, copyable, is on the panel.
    EXPECT_TRUE(shows(start)) << onScreen();
    EXPECT_TRUE(says(u"Подключено"_s)) << onScreen();
    EXPECT_NE(coreOf(previous), 0);
    static const QRegularExpression command(u"/\\S+/vesk-tunneld(?: --[a-z-]+(?: [0-9]+)?)+"_s);
    QStringList commands;
    for (const QRegularExpressionMatch& match : command.globalMatch(words))
        commands.append(match.captured());
    ASSERT_EQ(commands, QStringList{start}) << words.toStdString();

    // The person runs it, as root: the new service takes over, the kept-on
    // tunnel comes back on it, and the tray follows it.
    const pid_t fresh = Isolation::spawn(commands.at(0).split(u' '));
    ASSERT_GT(fresh, 0);
    session->service = fresh;
    EXPECT_TRUE(waitFor(
        [&] {
            return running({previous, fresh}) == QList<pid_t>{fresh} && socketHolder() == fresh;
        },
        30000));
    const pid_t tray = pid_t(session->program->processId());
    EXPECT_TRUE(waitFor([&] { return talksTo(tray, fresh); }, 15000))
        << "the tray does not follow the new service";
    EXPECT_TRUE(waitUntilSaid(u"Подключено"_s, 60000)) << onScreen();
    EXPECT_TRUE(waitFor([&] { return coreOf(fresh) != 0; }, 15000));
    // Nothing of another account's left outside the tunnel from the press
    // to here, bound to the LAN's interface or not.
    EXPECT_EQ(streams.leaks(), QString()) << "reached the LAN";
    Isolation::stop(previous);
    EXPECT_EQ(running({first, previous, fresh}), QList<pid_t>{fresh});
    EXPECT_EQ(socketHolder(), fresh);
    EXPECT_FALSE(QFileInfo::exists(pkexecPrompts())) << "asked again";

    // Disconnected through the new service: nothing of the tunnel stays to
    // hold the machine's traffic, and another account's sends go out
    // again.
    ASSERT_TRUE(clickOn(u"Подключение"_s));
    EXPECT_TRUE(waitUntilSaid(u"Включить"_s, 30000)) << onScreen();
    EXPECT_TRUE(waitFor(
        [&] { return coreOf(fresh) == 0 && !interfaceUp() && firewallTable().isEmpty(); }, 15000));
    EXPECT_FALSE(
        ip({u"rule"_s, u"show"_s})
            .contains(QByteArray::number(tunnel::PolicyRoutes::standardPlan().priority) + ":"));
    ASSERT_TRUE(streams.reset());
    EXPECT_TRUE(waitFor([&] { return streams.allArrived(); }, 20000))
        << streams.leaks().toStdString();
}

}  // namespace
}  // namespace vesk::e2e
