/*
 * Runs one service process and the fake core it is told to use, and gives tests handles to disturb
 * both. prepare() sets the paths and the folder that the later calls read, so it precedes
 * startService(), which also needs the namespace already made. Tests then ask over the socket,
 * look at files beside the core's program, or change mounts that the service sees. The core is no
 * child of this class: it is found by its program's path.
 */
#include "ServiceUnderTest.h"

#include "RunningProgram.h"
#include "ServiceClient.h"
#include "Wait.h"

#include "daemon/CoreAccount.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::tunnel::fixture {

using namespace Qt::StringLiterals;

ServiceUnderTest::~ServiceUnderTest() {
    if (service_.state() == QProcess::NotRunning) return;
    service_.kill();
    service_.waitForFinished(5000);
}

QString ServiceUnderTest::prepare() {
    const std::expected<CoreUser, QString> account =
        CoreAccount::ensure(CoreAccount::standardName());
    if (!account) return u"no core account: "_s + account.error();
    coreUid_ = account->uid;
    coreGid_ = account->gid;
    // QTemporaryDir makes its folder for the owner alone. The mode is widened next, so that the
    // core's account can pass through to the program inside.
    if (!root_.isValid()) return u"no temporary folder"_s;
    ::chmod(QFile::encodeName(root_.path()).constData(), 0755);
    const QString coreFolder = root_.filePath(u"core"_s);
    if (!QDir().mkpath(coreFolder)) return u"no folder for the core"_s;
    core_ = coreFolder + u"/xray"_s;
    if (!QFile::copy(QStringLiteral(VESK_FAKE_CORE), core_)) return u"no fake core"_s;
    ::chmod(QFile::encodeName(core_).constData(), 0755);
    received_ = core_ + u".received"_s;
    // The core runs under its own account and cannot write into folders the test made, so this one
    // is handed over to it. It lies beside the program, as "core/xray.received".
    if (!QDir().mkpath(received_) ||
        ::chown(QFile::encodeName(received_).constData(), account->uid, account->gid) != 0)
        return u"cannot give the core its folder"_s;
    ::chmod(QFile::encodeName(received_).constData(), 0700);
    socket_ = root_.filePath(u"run/tunnel.sock"_s);
    state_ = root_.filePath(u"state"_s);
    return {};
}

void ServiceUnderTest::startService(const QProcessEnvironment& environment) {
    // With the old file gone, the wait below can connect only to a socket made anew at this path,
    // not to one left from an earlier start.
    QFile::remove(socket_);
    service_.setProcessChannelMode(serviceChannels_);
    if (!environment.isEmpty()) service_.setProcessEnvironment(environment);
    // "ip netns exec" gives the command a mount namespace of its own, which inServiceMounts()
    // later enters through this process's pid.
    service_.start(spaces_.ip_,
                   {u"netns"_s, u"exec"_s, spaces_.ns_, QStringLiteral(VESK_FAKE_CORE),
                    u"--open-tun-device"_s, QStringLiteral(VESK_TUNNELD), u"--socket"_s, socket_,
                    u"--state"_s, state_, u"--core"_s, core_, u"--allow-uid"_s, u"0"_s});
    // A deadline, not a pause: with the sanitizers and a loaded machine the
    // service takes its time to start.
    const bool listening = quelt::test::waitFor(
        [this] {
            // Each round tries with a fresh socket, closed again on return, so the service sees a
            // short connection that asks nothing.
            QLocalSocket probe;
            probe.connectToServer(socket_);
            return probe.waitForConnected(200);
        },
        30000);
    ASSERT_TRUE(listening) << "the service did not listen";
}

void ServiceUnderTest::stopServiceInOrder() {
    service_.terminate();
    ASSERT_TRUE(service_.waitForFinished(10000));
    // The core is not this process's child and cannot be waited for directly, so its pid is polled
    // until none is found.
    ASSERT_TRUE(quelt::test::waitFor([this] { return corePid() == 0; }));
}

pid_t ServiceUnderTest::corePid() const {
    return quelt::test::runningPid(core_);
}

bool ServiceUnderTest::coreFails(bool fails) {
    QFile mark(core_ + QStringLiteral(".fail"));
    // A mark that is already absent counts as success, so asking for a working core twice is fine.
    return fails ? mark.open(QIODevice::WriteOnly) : (!mark.exists() || mark.remove());
}

QJsonObject ServiceUnderTest::status() {
    ServiceClient control;
    if (!control.open(socket_)) return {};
    return control.request({{u"op"_s, u"status"_s}});
}

QByteArray ServiceUnderTest::receivedText(const QString& name) const {
    QFile file(received_ + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ServiceUnderTest::nftInServiceWorks(bool works) {
    return inServiceMounts([works] {
        for (const char* program : {"/usr/sbin/nft", "/sbin/nft"}) {
            // /sbin is often a link to /usr/sbin, and both paths then name one file. Failing
            // mounts /bin/false over it twice, and a repeated call stacks more, so working again
            // unmounts up to four layers per path and stops at the first refusal, which means
            // nothing is left there.
            if (works) {
                for (int round = 0; round < 4 && ::umount2(program, MNT_DETACH) == 0; ++round) {
                }
            } else if (::access(program, F_OK) == 0 &&
                       ::mount("/bin/false", program, nullptr, MS_BIND, nullptr) != 0) {
                return false;
            }
        }
        return true;
    });
}

bool ServiceUnderTest::inServiceMounts(const std::function<bool()>& change) {
    const pid_t service = pid_t(service_.processId());
    // processId() is 0 when the service is not running, and there is no namespace to enter.
    if (service <= 0) return false;
    const QByteArray space = "/proc/" + QByteArray::number(service) + "/ns/mnt";
    // The switch is made in a child so that the test keeps its own mounts. The kernel also refuses
    // a mount namespace to a process whose threads share their file system state, and a forked
    // child has a single thread. It leaves by _exit, so the test's destructors and buffers are not
    // run a second time.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(space.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNS) != 0) ::_exit(2);
        ::_exit(change() ? 0 : 3);
    }
    int status = 0;
    // A failed fork, death by a signal, and the codes 2 (not entered) and 3 (change failed) all
    // come out as false.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace vesk::tunnel::fixture
