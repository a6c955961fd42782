#include "RunningService.h"

#include "PeerCredentials.h"
#include "tunnel/TunnelWire.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

namespace vesk::tunnel::RunningService {

using namespace Qt::StringLiterals;

namespace {

namespace Wire = quelt::TunnelWire;
using quelt::Descriptor;
using quelt::ProcessHandle;

// A program's file name, as /proc names it (a replaced file is "(deleted)").
QString programName(const QString& link) {
    QString target = QFileInfo(link).symLinkTarget();
    if (target.endsWith(u" (deleted)"_s)) target.chop(10);
    return QFileInfo(target).fileName();
}

// One request over `connection` and its answer line, within `waitMs`.
std::optional<QJsonObject> ask(int connection, const QJsonObject& request, int waitMs) {
    const QByteArray line = Wire::line(request);
    if (::send(connection, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size())
        return std::nullopt;
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (!answer.contains('\n') && answer.size() <= Wire::maxLine) {
        const int left = waitMs - int(clock.elapsed());
        pollfd watch{connection, POLLIN, 0};
        if (left <= 0 || ::poll(&watch, 1, left) != 1) return std::nullopt;
        char buffer[4096];
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) {
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            return std::nullopt;
        }
        answer.append(buffer, got);
    }
    return Wire::objectOf(answer.left(answer.indexOf('\n') + 1));
}

// The lock's file, opened: only a regular file of this account's, closed
// to every other, counts. Anything else at its name (another account's
// file or link, where the folder lets others write) is taken away first.
Descriptor lockFile(const QByteArray& name) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        Descriptor fd(
            ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        struct stat st {};
        if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) == 0 && st.st_nlink == 1)
            return fd;
        if (::unlink(name.constData()) != 0 && errno != ENOENT) return {};
    }
    return {};
}

}  // namespace

std::optional<sockaddr_un> addressOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return address;
}

Descriptor lock(const QString& path, int waitMs) {
    Descriptor fd = lockFile(QFile::encodeName(path + u".lock"_s));
    QElapsedTimer locking;
    locking.start();
    while (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return {};
        if (locking.elapsed() >= waitMs) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fd;
}

Found look(const sockaddr_un& address) {
    struct stat st {};
    if (::lstat(address.sun_path, &st) != 0) return {};
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return {Found::Kind::busy};
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::optional<ucred> listener = quelt::peerCredentials(fd.get());
        if (!listener) return {Found::Kind::busy};
        // Held before anything of it is read: the pid cannot name another
        // process meanwhile. (None when the process that listened is gone
        // and another holds its socket: no one this service may ask.)
        return {Found::Kind::served, *listener, ProcessHandle::open(listener->pid), std::move(fd)};
    }
    if (errno == ENOENT) return {};
    // Its backlog full: someone serves it, too busy to say who.
    if (errno == EAGAIN) return {Found::Kind::busy};
    return {Found::Kind::stale};
}

bool isOurService(const Found& found) {
    const ucred& listener = found.listener;
    if (listener.uid != 0 || listener.pid <= 0 || listener.pid == ::getpid() || !found.process)
        return false;
    const QString own = programName(u"/proc/self/exe"_s);
    const bool ours = !own.isEmpty() && programName(u"/proc/%1/exe"_s.arg(listener.pid)) == own;
    // Read while the process held was still there: its pid was its own.
    return ours && !found.process->ended();
}

QString servedBy(const QString& path, const ucred& listener) {
    return u"%1 is served by another program (pid %2, uid %3); stop it first"_s.arg(path)
        .arg(listener.pid)
        .arg(listener.uid);
}

bool endService(const ProcessHandle& process, int waitMs) {
    return process.signal(SIGTERM) && process.waitEnded(waitMs);
}

bool stopForRestart(const QString& path, int waitMs) {
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address) return false;
    const Found found = look(*address);
    if (found.kind != Found::Kind::served || !isOurService(found)) return false;
    const int connection = found.connection.get();
    const std::optional<QJsonObject> told =
        ask(connection, Wire::request(Wire::Operation::version), waitMs);
    if (!told) return false;
    const std::expected<Wire::VersionReport, Wire::Refused> version = Wire::versionOf(*told);
    if (!version || version->version < Wire::holdsAcrossRestartsSince) return false;
    const std::optional<QJsonObject> answer =
        ask(connection, Wire::stopRequest(Wire::StopFor::restart), waitMs);
    return answer && !Wire::refusalOf(*answer);
}

std::expected<std::optional<pid_t>, QString> stopService(const QString& path, int waitMs) {
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address) return std::unexpected(u"%1 cannot be a socket path"_s.arg(path));
    // A service still starting holds the lock until it listens: it is
    // found serving then, never taken for a socket nobody serves.
    const Descriptor held = lock(path, waitMs);
    // A few rounds: a listener that ended while it was looked at is looked
    // at again.
    for (int round = 0; round < 5; ++round) {
        Found found = look(*address);
        if (found.kind == Found::Kind::busy)
            return std::unexpected(u"the service at %1 does not answer; try again"_s.arg(path));
        if (found.kind != Found::Kind::served) return std::optional<pid_t>();
        if (!isOurService(found)) {
            if (found.process && found.process->ended()) continue;
            return std::unexpected(servedBy(path, found.listener));
        }
        // The tunnel as the user stops it: nothing of it is kept for the
        // next service, so nothing holds the machine's traffic once this
        // one is gone.
        const std::optional<QJsonObject> answer =
            ask(found.connection.get(), Wire::request(Wire::Operation::stop), waitMs);
        if (!answer || Wire::refusalOf(*answer))
            return std::unexpected(
                u"the service at %1 (pid %2) did not stop its tunnel"_s.arg(path).arg(
                    found.listener.pid));
        if (!endService(*found.process, waitMs))
            return std::unexpected(
                u"the service at %1 (pid %2) did not end"_s.arg(path).arg(found.listener.pid));
        return std::optional<pid_t>(found.listener.pid);
    }
    return std::unexpected(u"the service at %1 does not answer; try again"_s.arg(path));
}

}  // namespace vesk::tunnel::RunningService
