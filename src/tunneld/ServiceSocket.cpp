#include "ServiceSocket.h"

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
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

namespace vesk::tunnel {

using namespace Qt::StringLiterals;

namespace {

namespace Wire = quelt::TunnelWire;

constexpr int backlog = 256;

// What stands at a socket path.
struct Found {
    enum class Kind { nothing, stale, held, busy } kind = Kind::nothing;
    // The process that listens there (held), as the kernel tells it.
    ucred holder{};
    // The connection that found it (held), for a request.
    int connection = -1;
};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int take() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::optional<sockaddr_un> addressOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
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
        return {Found::Kind::held, *holder, fd.take()};
    }
    if (errno == ENOENT) return {};
    // Its backlog full: someone serves it, too busy to say who.
    if (errno == EAGAIN) return {Found::Kind::busy};
    return {Found::Kind::stale};
}

// A program's file name, as /proc names it (a replaced file is "(deleted)").
QString programName(const QString& link) {
    QString target = QFileInfo(link).symLinkTarget();
    if (target.endsWith(u" (deleted)"_s)) target.chop(10);
    return QFileInfo(target).fileName();
}

// Whether `holder` is this program running as root: a service of this
// program, of this build or another, and no one else's process.
bool isOurService(const ucred& holder) {
    if (holder.uid != 0 || holder.pid <= 0 || holder.pid == ::getpid()) return false;
    const QString own = programName(u"/proc/self/exe"_s);
    return !own.isEmpty() && programName(u"/proc/%1/exe"_s.arg(holder.pid)) == own;
}

QString heldBy(const QString& path, const ucred& holder) {
    return u"%1 is served by another program (pid %2, uid %3); stop it first"_s.arg(path)
        .arg(holder.pid)
        .arg(holder.uid);
}

// Whether the process `pid` has ended (also when nobody has reaped it).
bool ended(pid_t pid) {
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z" || text.mid(close + 2, 1) == "X";
}

// Asks the service `pid` to end, as its service manager would, and waits
// for it. The process is held by a pidfd from before the signal, so a pid
// used again meanwhile is never the one signalled.
bool endService(pid_t pid, int waitMs) {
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
    pollfd watch{handle, POLLIN, 0};
    return ::poll(&watch, 1, waitMs) == 1;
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

}  // namespace

std::expected<ServiceSocket, QString> ServiceSocket::claim(const QString& path, int waitMs) {
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address) return std::unexpected(u"%1 cannot be a socket path"_s.arg(path));
    ServiceSocket socket;
    socket.path_ = path;
    // One start at a time looks at the path and binds it. A lock someone
    // else holds for too long (any account may lock the folder) only
    // costs that order, never the start.
    socket.lock_ = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QElapsedTimer locking;
    locking.start();
    while (socket.lock_ >= 0 && ::flock(socket.lock_, LOCK_EX | LOCK_NB) != 0 &&
           errno == EWOULDBLOCK && locking.elapsed() < waitMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A few rounds: the service asked to end takes its path with it, and
    // another start may race this one for it.
    for (int round = 0; round < 5; ++round) {
        Found found = look(*address);
        const Descriptor connection(found.connection);
        switch (found.kind) {
            case Found::Kind::held:
                if (!isOurService(found.holder)) return std::unexpected(heldBy(path, found.holder));
                if (!endService(found.holder.pid, waitMs))
                    return std::unexpected(
                        u"the service running at %1 (pid %2) did not end; stop it first"_s.arg(path)
                            .arg(found.holder.pid));
                socket.replaced_ = found.holder.pid;
                continue;
            case Found::Kind::busy:
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            case Found::Kind::stale:
                // Left by a service that ended without removing it: no one
                // serves it.
                if (::unlink(address->sun_path) != 0 && errno != ENOENT)
                    return std::unexpected(u"%1 cannot be removed"_s.arg(path));
                break;
            case Found::Kind::nothing:
                break;
        }
        Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (fd.get() < 0) return std::unexpected(u"no socket for %1"_s.arg(path));
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
            if (errno == EADDRINUSE) continue;
            return std::unexpected(u"%1 cannot be bound"_s.arg(path));
        }
        struct stat st {};
        // Anyone may connect; each peer's user is checked on connection.
        if (::chmod(address->sun_path, 0666) != 0 || ::lstat(address->sun_path, &st) != 0) {
            ::unlink(address->sun_path);
            return std::unexpected(u"%1 cannot be bound"_s.arg(path));
        }
        socket.device_ = st.st_dev;
        socket.inode_ = st.st_ino;
        socket.fd_ = fd.take();
        return socket;
    }
    return std::unexpected(u"%1 is taken by another start; try again"_s.arg(path));
}

std::expected<std::optional<pid_t>, QString> ServiceSocket::stopService(const QString& path,
                                                                        int waitMs) {
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address) return std::unexpected(u"%1 cannot be a socket path"_s.arg(path));
    Found found = look(*address);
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

bool ServiceSocket::listen() {
    const bool listening = fd_ >= 0 && ::listen(fd_, backlog) == 0;
    if (lock_ >= 0) ::close(std::exchange(lock_, -1));
    return listening;
}

ServiceSocket::ServiceSocket(ServiceSocket&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      lock_(std::exchange(other.lock_, -1)),
      device_(other.device_),
      inode_(other.inode_),
      replaced_(other.replaced_) {}

ServiceSocket& ServiceSocket::operator=(ServiceSocket&& other) noexcept {
    if (this == &other) return *this;
    release();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    lock_ = std::exchange(other.lock_, -1);
    device_ = other.device_;
    inode_ = other.inode_;
    replaced_ = other.replaced_;
    return *this;
}

ServiceSocket::~ServiceSocket() {
    release();
}

void ServiceSocket::release() {
    if (lock_ >= 0) ::close(std::exchange(lock_, -1));
    if (fd_ < 0) return;
    // Removed only while the path is the socket bound here: a service that
    // took it over meanwhile keeps its own.
    const QByteArray name = QFile::encodeName(path_);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == device_ &&
        st.st_ino == inode_)
        ::unlink(name.constData());
    ::close(std::exchange(fd_, -1));
}

}  // namespace vesk::tunnel
