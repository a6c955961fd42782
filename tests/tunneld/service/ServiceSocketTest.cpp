// The service's socket: its peers served or refused, a second service taking
// it over, a stop by hand, and what another account can do to a start.
#include "TunnelServiceFixture.h"

namespace vesk::tunnel::servicetest {
namespace {

TEST_F(TunnelServiceTest, AnotherUsersFloodNeverStarvesTheAllowedUser) {
    // Flooders as another user: each opens connections as fast as it can and
    // holds them, hundreds at a time, for the whole test.
    QList<pid_t> flooders;
    // Made before the fork: the child only makes system calls (another
    // thread may hold the allocator's lock at the fork).
    const QByteArray path = QFile::encodeName(socket_);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, path.constData(),
                std::min<std::size_t>(path.size(), sizeof where.sun_path - 1));
    // Each flooder tells through this pipe when it holds its first
    // connection; one that dies first closes its end instead.
    int floodOn[2];
    ASSERT_EQ(::pipe2(floodOn, O_CLOEXEC), 0);
    for (int i = 0; i < 4; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(floodOn[0]);
            // The flood is of connections, not of processor time: at the
            // lowest priority the flooders cannot crowd the service and the
            // allowed user off a machine of two cores (a sanitizer build
            // slows the service tenfold there).
            if (::setpriority(PRIO_PROCESS, 0, 19) != 0) ::_exit(9);
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(9);
            int held[200];
            int count = 0;
            for (;;) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (fd >= 0 &&
                    ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
                    held[count++] = fd;
                    if (floodOn[1] >= 0) {
                        [[maybe_unused]] const ssize_t told = ::write(floodOn[1], "+", 1);
                        ::close(floodOn[1]);
                        floodOn[1] = -1;
                    }
                } else if (fd >= 0)
                    ::close(fd);
                if (count == 200) {
                    while (count > 0) ::close(held[--count]);
                }
            }
        }
        flooders.append(pid);
    }
    // The flood is on before the allowed user comes: every flooder holds a
    // connection.
    ::close(floodOn[1]);
    QByteArray told;
    pollfd tells{floodOn[0], POLLIN, 0};
    while (told.size() < flooders.size() && ::poll(&tells, 1, 20000) > 0) {
        char byte = 0;
        if (::read(floodOn[0], &byte, 1) != 1) break;
        told.append(byte);
    }
    ::close(floodOn[0]);
    EXPECT_EQ(told.size(), flooders.size());
    for (const pid_t pid : flooders) ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0);

    int answered = 0;
    constexpr int requests = 150;
    for (int i = 0; i < requests; ++i) {
        Client client;
        if (client.open(socket_) &&
            client.request({{u"op"_s, u"status"_s}}).value(u"ok") == QJsonValue(true))
            ++answered;
    }
    // Held connections of the allowed user are not crowded out either.
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<Client>());
        if (held.back()->open(socket_) &&
            held.back()->request({{u"op"_s, u"version"_s}}).value(u"ok") == QJsonValue(true))
            ++answered;
    }
    for (const pid_t pid : flooders) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(answered, requests + 20);
}

TEST_F(TunnelServiceTest, RefusesAPeerOfAnotherUser) {
    QProcess asker;
    asker.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(9);
    });
    // The copy in the test's own folder: `nobody` may not enter the build's
    // folder (a clone under a home folder of mode 0700).
    asker.start(core_, {u"--ask"_s, socket_, u"{\"op\":\"status\"}"_s});
    ASSERT_TRUE(asker.waitForFinished(10000));
    const QByteArray output = asker.readAllStandardOutput();
    const QJsonObject answer = QJsonDocument::fromJson(output).object();
    EXPECT_EQ(answer.value(u"ok"), false) << asker.exitCode() << " " << output.toStdString();
    EXPECT_EQ(answer.value(u"error").toObject().value(u"code"), 4);

    Client root;
    ASSERT_TRUE(root.open(socket_));
    EXPECT_EQ(root.request({{u"op"_s, u"status"_s}}).value(u"ok"), true);
}

// A second service started beside a running one (an update by hand) takes
// the socket over: the first ends as its service manager would end it, and
// the second brings the kept-on tunnel up again. Stopped by hand with
// --stop, it leaves nothing that holds another account's traffic, and the
// next service finds nothing kept.
TEST_F(TunnelServiceTest, ASecondServiceTakesOverAndAStopByHandLeavesTheNetworkOpen) {
    ASSERT_NO_FATAL_FAILURE(addLanWithAHostBeyond());
    {
        Client control;
        Client watcher;
        ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));
        ASSERT_FALSE(reaches(otherAccount, u"lan0"_s, u"tcp"_s, beyond, 80));

        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        second.start(ip_,
                     {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE),
                      u"--open-tun-device"_s, QStringLiteral(VESK_TUNNELD), u"--socket"_s, socket_,
                      u"--state"_s, state_, u"--core"_s, core_, u"--allow-uid"_s, u"0"_s});
        ASSERT_TRUE(service_.waitForFinished(15000)) << "the first service still runs";
        // The second one answers and brings the kept tunnel up: its
        // socket, its device and its table stand.
        ASSERT_TRUE(waitFor(
            [&] {
                QLocalSocket probe;
                probe.connectToServer(socket_);
                return probe.waitForConnected(200);
            },
            15000));
        ASSERT_NO_FATAL_FAILURE(expectConnected());
        EXPECT_NE(corePid(), 0);
        EXPECT_TRUE(interfaceUp());
        EXPECT_TRUE(tableLeft());
        EXPECT_FALSE(reaches(otherAccount, u"lan0"_s, u"tcp"_s, beyond, 80));
        EXPECT_EQ(second.state(), QProcess::Running);
        EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(u"took over"_s));

        // Stopped by hand: the tunnel with it, then the program.
        QProcess stop;
        stop.start(QStringLiteral(VESK_TUNNELD), {u"--stop"_s, u"--socket"_s, socket_});
        ASSERT_TRUE(stop.waitForFinished(30000));
        EXPECT_EQ(stop.exitCode(), 0) << stop.readAllStandardError().constData();
        EXPECT_TRUE(second.waitForFinished(30000)) << "the service still runs after --stop";
        EXPECT_FALSE(QFileInfo::exists(socket_));
        EXPECT_EQ(corePid(), 0);
        EXPECT_FALSE(interfaceUp());
        EXPECT_FALSE(tableLeft());
        EXPECT_FALSE(ourRulesLeft());
        EXPECT_TRUE(reaches(otherAccount, u"lan0"_s, u"tcp"_s, beyond, 80));
        EXPECT_TRUE(reaches(otherAccount, u"-"_s, u"tcp"_s, beyond, 80));

        // Nothing runs now: a second --stop says so and succeeds.
        QProcess again;
        again.start(QStringLiteral(VESK_TUNNELD), {u"--stop"_s, u"--socket"_s, socket_});
        ASSERT_TRUE(again.waitForFinished(30000));
        EXPECT_EQ(again.exitCode(), 0);
    }
    // The next service keeps nothing of the stopped tunnel.
    startService();
    Client control;
    ASSERT_TRUE(control.open(socket_));
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 1);
    EXPECT_FALSE(interfaceUp());
    EXPECT_TRUE(reaches(otherAccount, u"-"_s, u"tcp"_s, beyond, 80));
}

// A socket path another program serves is not the service's to take: a
// service started on it ends with a line saying so, and neither that path
// nor the tunnel, device, rules or table of the service that runs are
// touched.
TEST_F(TunnelServiceTest, AServiceRefusedTheSocketTouchesNothingOfTheRunningOne) {
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));

    const QString taken = root_.filePath(u"run/other.sock"_s);
    QLocalServer other;
    ASSERT_TRUE(other.listen(taken));
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(taken).constData(), &before), 0);

    QProcess second;
    second.start(ip_, {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE),
                       u"--open-tun-device"_s, QStringLiteral(VESK_TUNNELD), u"--socket"_s, taken,
                       u"--state"_s, state_, u"--core"_s, core_, u"--allow-uid"_s, u"0"_s});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError())
                    .contains(u"is served by another program"_s));
    // Neither is --stop of it: it is not a service of this program.
    QProcess stop;
    stop.start(QStringLiteral(VESK_TUNNELD), {u"--stop"_s, u"--socket"_s, taken});
    ASSERT_TRUE(stop.waitForFinished(30000));
    EXPECT_NE(stop.exitCode(), 0);

    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(taken).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(other.isListening());
    EXPECT_EQ(service_.state(), QProcess::Running);
    EXPECT_NE(corePid(), 0);
    EXPECT_TRUE(interfaceUp());
    EXPECT_TRUE(ourRulesLeft());
    EXPECT_TRUE(tableLeft());
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);
    EXPECT_TRUE(watcher.statusesUntil(1, 1000).isEmpty());
}

// Whatever another account can open of the socket's folder it may lock, and
// it may hold its locks as long as it likes: a start waits for no lock of
// theirs, only for another start of root's.
TEST_F(TunnelServiceTest, AnotherAccountHoldingTheSocketsFolderDelaysNoStart) {
    // A start as the machine gives it now, for the measure.
    service_.terminate();
    ASSERT_TRUE(service_.waitForFinished(15000));
    QElapsedTimer clock;
    clock.start();
    ASSERT_NO_FATAL_FAILURE(startService());
    const qint64 unhindered = clock.elapsed();
    service_.terminate();
    ASSERT_TRUE(service_.waitForFinished(15000));

    // Another account opens the folder and every entry of it it can, and
    // locks each.
    const QByteArray folder = QFile::encodeName(QFileInfo(socket_).absolutePath());
    QList<QByteArray> entries{folder};
    for (const QString& name :
         QDir(QFileInfo(socket_).absolutePath())
             .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        entries.append(folder + '/' + QFile::encodeName(name));
    int held[2];
    ASSERT_EQ(::pipe2(held, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(held[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(9);
        char count = 0;
        for (const QByteArray& entry : entries) {
            const int fd = ::open(entry.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ++count;
        }
        [[maybe_unused]] const ssize_t told = ::write(held[1], &count, 1);
        ::close(held[1]);
        for (;;) ::pause();
    }
    ::close(held[1]);
    char locked = 0;
    const bool told = ::read(held[0], &locked, 1) == 1;
    ::close(held[0]);
    ASSERT_TRUE(told) << "the other account's locks were not taken";
    // At least the folder itself: any account may open it.
    EXPECT_GE(int(locked), 1);

    clock.restart();
    ASSERT_NO_FATAL_FAILURE(startService());
    const qint64 hindered = clock.elapsed();
    // The holder still holds every lock it took.
    EXPECT_EQ(::waitpid(holder, nullptr, WNOHANG), 0);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // A lock that held the start would cost seconds beyond the measure;
    // the start's own pace varies far less.
    EXPECT_LT(hindered, unhindered + 10'000) << "unhindered: " << unhindered << " ms";

    Client control;
    ASSERT_TRUE(control.open(socket_));
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"ok"), true);
}

// Refused peers as fast as another account can make them: the service's log
// gets a line a second at most, each saying how many refusals it stands for.
TEST_F(TunnelServiceTest, AFloodOfRefusedPeersWritesALineASecond) {
    service_.terminate();
    ASSERT_TRUE(service_.waitForFinished(15000));
    serviceChannels_ = QProcess::SeparateChannels;
    ASSERT_NO_FATAL_FAILURE(startService());
    service_.readAllStandardError();

    const QByteArray path = QFile::encodeName(socket_);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, path.constData(),
                std::min<std::size_t>(path.size(), sizeof where.sun_path - 1));
    // Each refusal the flooder read, told through a pipe as a byte.
    int refused[2];
    ASSERT_EQ(::pipe2(refused, O_CLOEXEC | O_NONBLOCK), 0);
    // A refused peer of another account: once, or (flood) as fast as it
    // can; each refusal it reads is told through the pipe as a byte.
    const auto refusedPeer = [&](bool flood) {
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        ::close(refused[0]);
        if (::setpriority(PRIO_PROCESS, 0, 19) != 0) ::_exit(9);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(9);
        do {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0) continue;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
                char answer[512];
                if (::read(fd, answer, sizeof answer) > 0) {
                    [[maybe_unused]] const ssize_t told = ::write(refused[1], "-", 1);
                }
            }
            ::close(fd);
        } while (flood);
        ::_exit(0);
    };
    qint64 refusals = 0;
    QByteArray log;
    const auto readBoth = [&] {
        service_.waitForReadyRead(100);
        log += service_.readAllStandardError();
        char bytes[4096];
        for (ssize_t got; (got = ::read(refused[0], bytes, sizeof bytes)) > 0;) refusals += got;
    };
    const auto linesTold = [&log] { return log.count("peer refused"); };

    QElapsedTimer clock;
    clock.start();
    const pid_t flooder = refusedPeer(true);
    ASSERT_GE(flooder, 0);
    // A few seconds of flood and a few hundred refusals: on a busy machine
    // the flooder, the lowest of priorities, may get a refusal a second at
    // first.
    while (clock.elapsed() < 3500 || (refusals < 300 && clock.elapsed() < 120'000)) readBoth();
    ::kill(flooder, SIGKILL);
    ::waitpid(flooder, nullptr, 0);
    readBoth();
    // The pace holds back what came after the last line until the next
    // refusal a second later: single refusals, until one brings a line.
    const qsizetype linesOfTheFlood = linesTold();
    QElapsedTimer closing;
    closing.start();
    while (linesTold() == linesOfTheFlood && closing.elapsed() < 60'000) {
        const pid_t once = refusedPeer(false);
        ASSERT_GE(once, 0);
        int status = 0;
        ::waitpid(once, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        for (int i = 0; i < 5 && linesTold() == linesOfTheFlood; ++i) readBoth();
    }
    const qint64 flooded = clock.elapsed();
    ::close(refused[1]);
    readBoth();
    ::close(refused[0]);

    ASSERT_GT(refusals, 100) << "the flood did not reach the service";
    ASSERT_GT(linesTold(), linesOfTheFlood) << "the held refusals were never told";
    qsizetype lines = 0;
    qint64 told = 0;
    for (const QByteArray& line : log.split('\n')) {
        const qsizetype at = line.indexOf("peer refused");
        if (at < 0) continue;
        ++lines;
        const QList<QByteArray> words = line.mid(at).simplified().split(' ');
        told += words.size() >= 4 && words[3] == "times" ? words[2].toLongLong() : 1;
    }
    // One line a second, and one for the moment the flood began.
    EXPECT_LE(lines, flooded / 1000 + 1) << log.toStdString();
    // Every refusal is told once the last line is written; the service may
    // have refused a few whose answer the killed flooder never read.
    EXPECT_GE(told, refusals) << log.toStdString();
    EXPECT_LE(told, refusals + 64);

    // The allowed user is served all along.
    Client control;
    ASSERT_TRUE(control.open(socket_));
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"ok"), true);
}

// A stop by hand that comes while a service starts (its socket bound, not
// yet listened on) waits for it and stops it, rather than finding no service.
TEST_F(TunnelServiceTest, AStopByHandWhileTheServiceStartsStopsIt) {
    service_.terminate();
    ASSERT_TRUE(service_.waitForFinished(15000));
    const QByteArray path = QFile::encodeName(socket_);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, path.constData(),
                std::min<std::size_t>(path.size(), sizeof where.sun_path - 1));
    // Whether the socket stands bound but is not listened on yet.
    const auto starting = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool refused =
            ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 &&
            errno == ECONNREFUSED;
        ::close(fd);
        return refused;
    };
    const auto listening = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected =
            ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
        ::close(fd);
        return connected;
    };

    // The service is caught between its bind and its listen, and held
    // there; a start that slips past is made again.
    pid_t service = 0;
    for (int attempt = 0; attempt < 20 && service == 0; ++attempt) {
        QFile::remove(socket_);
        service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service_.start(
            ip_, {u"netns"_s, u"exec"_s, ns_, QStringLiteral(VESK_FAKE_CORE),
                  u"--open-tun-device"_s, QStringLiteral(VESK_TUNNELD), u"--socket"_s, socket_,
                  u"--state"_s, state_, u"--core"_s, core_, u"--allow-uid"_s, u"0"_s});
        ASSERT_TRUE(service_.waitForStarted(10000));
        const pid_t pid = pid_t(service_.processId());
        bool caught = false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && service_.state() == QProcess::Running) {
            if (starting()) {
                caught = ::kill(pid, SIGSTOP) == 0 && starting();
                break;
            }
            if (listening()) break;
        }
        if (caught) {
            service = pid;
            break;
        }
        ::kill(pid, SIGCONT);
        service_.kill();
        service_.waitForFinished(15000);
    }
    ASSERT_NE(service, 0) << "the service was never seen between its bind and its listen";

    QProcess stop;
    stop.start(QStringLiteral(VESK_TUNNELD), {u"--stop"_s, u"--socket"_s, socket_});
    ASSERT_TRUE(stop.waitForStarted(10000));
    // The stop waits for the starting service: it holds the path's lock.
    const QString lockFile = socket_ + u".lock"_s;
    const bool waiting = waitFor(
        [&] {
            if (stop.state() != QProcess::Running) return true;
            QDirIterator descriptors(u"/proc/%1/fd"_s.arg(stop.processId()),
                                     QDir::AllEntries | QDir::System);
            while (descriptors.hasNext())
                if (QFileInfo(descriptors.next()).symLinkTarget() == lockFile) return true;
            return false;
        },
        15000);
    EXPECT_TRUE(waiting);
    EXPECT_EQ(stop.state(), QProcess::Running) << "the stop did not wait for the start";
    ::kill(service, SIGCONT);
    ASSERT_TRUE(stop.waitForFinished(30000));
    const QString said = QString::fromUtf8(stop.readAllStandardError());
    EXPECT_EQ(stop.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(u"stopped with its tunnel"_s)) << said.toStdString();
    EXPECT_FALSE(said.contains(u"no service was running"_s));
    EXPECT_TRUE(service_.waitForFinished(15000)) << "the service still runs after --stop";
    EXPECT_FALSE(QFileInfo::exists(socket_));
}

}  // namespace
}  // namespace vesk::tunnel::servicetest
