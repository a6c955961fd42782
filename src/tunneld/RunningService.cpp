/*
 * Finds out who serves a Unix socket path and, if it is this same program running as root, has it
 * stop its tunnel and then end. stopService leads: addressOf checks the path, look connects to it,
 * isOurService judges the process behind the connection, ask sends the stop request over that same
 * connection, and endService signals the process and waits. The order matters, because the request
 * needs a service that is still alive and neither request nor signal may go to a foreign program.
 */
#include "RunningService.h"

#include "Descriptor.h"
#include "PeerCredentials.h"
#include "tunnel/TunnelWire.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// A program's file name, as /proc names it (a replaced file is "(deleted)").
QString programName(const QString& link) {
    QString target = QFileInfo(link).symLinkTarget();
    // The suffix is ten characters with its leading blank. Dropping it lets a service whose file
    // was replaced by an update still match by name.
    if (target.endsWith(u" (deleted)"_s)) target.chop(10);
    return QFileInfo(target).fileName();
}

// Whether the process `pid` has ended (also when nobody has reaped it).
bool ended(pid_t pid) {
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    // The line reads like "812 (a) b) Z 1": the name may itself hold brackets, so the last ")" is
    // sought, and the state letter stands two places after it. An absent file or bracket counts as
    // ended.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z" || text.mid(close + 2, 1) == "X";
}

// One request over `connection` and its answer line, within `waitMs`.
std::optional<QJsonObject> ask(int connection, const QJsonObject& request, int waitMs) {
    const QByteArray line = Wire::line(request);
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end this
    // process. A partial send counts as failure.
    if (::send(connection, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size())
        return std::nullopt;
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (!answer.contains('\n') && answer.size() <= Wire::maxLine) {
        // The limit covers the whole answer, not each read: with 5000 ms allowed and 1200 gone,
        // poll waits at most 3800.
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
    // Bytes after the first line are dropped. If the size limit ended the loop with no line break,
    // indexOf gives -1 and an empty array is passed on.
    return Wire::objectOf(answer.left(answer.indexOf('\n') + 1));
}

}  // namespace

std::optional<sockaddr_un> addressOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The length is counted in encoded bytes and must leave room for a closing zero, which the
    // zeroed struct supplies; look hands sun_path to lstat as a C string.
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return address;
}

Found look(const sockaddr_un& address) {
    struct stat st {};
    if (::lstat(address.sun_path, &st) != 0) return {};
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return {Found::Kind::busy};
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::optional<ucred> holder = quelt::peerCredentials(fd.get());
        if (!holder) return {Found::Kind::busy};
        // Ownership of the descriptor passes to the Found, so the caller must close it.
        return {Found::Kind::held, *holder, fd.release()};
    }
    // The path vanished after lstat, or is a link that leads nowhere.
    if (errno == ENOENT) return {};
    // Its backlog full: someone serves it, too busy to say who.
    if (errno == EAGAIN) return {Found::Kind::busy};
    // Other errors, such as a refused connection, mean a path that nobody listens on.
    return {Found::Kind::stale};
}

bool isOurService(const ucred& holder) {
    // Its own pid is excluded, or the program could signal itself.
    if (holder.uid != 0 || holder.pid <= 0 || holder.pid == ::getpid()) return false;
    const QString own = programName(u"/proc/self/exe"_s);
    // Only file names are compared, so a copy in another folder matches. A link that cannot be
    // read gives an empty name and does not.
    return !own.isEmpty() && programName(u"/proc/%1/exe"_s.arg(holder.pid)) == own;
}

QString heldBy(const QString& path, const ucred& holder) {
    return u"%1 is served by another program (pid %2, uid %3); stop it first"_s.arg(path)
        .arg(holder.pid)
        .arg(holder.uid);
}

bool endService(pid_t pid, int waitMs) {
    // The handle stays tied to this process, so a pid reused later is not signalled by mistake.
    const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) {
        if (errno == ESRCH) return true;
        // A kernel without pidfds: the pid itself, checked just before.
        if (::kill(pid, SIGTERM) != 0) return errno == ESRCH;
        QElapsedTimer clock;
        clock.start();
        while (!ended(pid)) {
            if (clock.elapsed() > waitMs) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    Descriptor held(handle);
    if (::syscall(SYS_pidfd_send_signal, handle, SIGTERM, nullptr, 0) != 0 && errno != ESRCH)
        return false;
    // A pidfd becomes readable when its process ends, even before it is reaped; a timeout gives 0
    // and so false.
    pollfd watch{handle, POLLIN, 0};
    return ::poll(&watch, 1, waitMs) == 1;
}

// Gives the pid of the service it ended, an empty optional when nobody serves the path, or an
// error text. waitMs applies to the answer and to the ending separately, so the call can take
// about twice that.
std::expected<std::optional<pid_t>, QString> stopService(const QString& path, int waitMs) {
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address) return std::unexpected(u"%1 cannot be a socket path"_s.arg(path));
    Found found = look(*address);
    // Takes the descriptor over before the checks below, so each return closes it.
    const Descriptor connection(found.connection);
    if (found.kind == Found::Kind::busy)
        return std::unexpected(u"the service at %1 does not answer; try again"_s.arg(path));
    if (found.kind != Found::Kind::held) return std::optional<pid_t>();
    if (!isOurService(found.holder)) return std::unexpected(heldBy(path, found.holder));
    // The tunnel as the user stops it: nothing of it is kept for the next
    // service, so nothing holds the machine's traffic once this one is gone.
    const std::optional<QJsonObject> answer =
        ask(connection.get(), Wire::request(Wire::Operation::stop), waitMs);
    if (!answer || Wire::refusalOf(*answer))
        return std::unexpected(
            u"the service at %1 (pid %2) did not stop its tunnel"_s.arg(path).arg(
                found.holder.pid));
    if (!endService(found.holder.pid, waitMs))
        return std::unexpected(
            u"the service at %1 (pid %2) did not end"_s.arg(path).arg(found.holder.pid));
    return std::optional<pid_t>(found.holder.pid);
}

}  // namespace vesk::tunnel::RunningService
