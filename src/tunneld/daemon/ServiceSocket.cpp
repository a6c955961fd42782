#include "ServiceSocket.h"

#include "Descriptor.h"
#include "PeerCredentials.h"
#include "RunningService.h"
#include "ServiceRefusals.h"
#include "tunnel/TunnelLog.h"
#include "tunnel/TunnelWire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace vesk::tunnel {

using quelt::tunnelLog;

using namespace Qt::StringLiterals;

namespace {

namespace Wire = quelt::TunnelWire;
using quelt::Descriptor;
using RunningService::Found;

constexpr int backlog = 256;
constexpr int maxClientsPerUser = 32;

std::optional<uid_t> peerUser(qintptr descriptor) {
    const std::optional<ucred> credentials = quelt::peerCredentials(descriptor);
    if (!credentials) return std::nullopt;
    return credentials->uid;
}

}  // namespace

ServiceSocket::ServiceSocket(QString path, QSet<uid_t> allowedUsers, QObject* parent)
    : QObject(parent), path_(std::move(path)), allowedUsers_(std::move(allowedUsers)) {}

ServiceSocket::~ServiceSocket() {
    delete acceptor_;
    release();
}

std::expected<void, QString> ServiceSocket::claim(int waitMs) {
    const bool activated =
        qgetenv("LISTEN_PID").toLongLong() == ::getpid() && qgetenv("LISTEN_FDS") == "1";
    if (activated) {
        fd_.reset(3);
        ::fcntl(fd_.get(), F_SETFD, FD_CLOEXEC);
        ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) | O_NONBLOCK);
        return {};
    }
    const QString& path = path_;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const std::optional<sockaddr_un> address = RunningService::addressOf(path);
    if (!address) return std::unexpected(u"%1 cannot be a socket path"_s.arg(path));
    // One start or stop at a time looks at the path, and a start binds it
    // and listens before the next looks. Only root can hold the lock: a
    // start that cannot have it in time (another start that hangs) only
    // loses that order, never the start.
    lock_ = RunningService::lock(path, waitMs);
    // A few rounds: the service asked to end takes its path with it, and
    // another start may race this one for it.
    for (int round = 0; round < 5; ++round) {
        Found found = RunningService::look(*address);
        switch (found.kind) {
            case Found::Kind::served:
                if (!RunningService::isOurService(found)) {
                    // It ended while it was looked at: looked at again.
                    if (found.process && found.process->ended()) continue;
                    return std::unexpected(RunningService::servedBy(path, found.listener));
                }
                if (!RunningService::endService(*found.process, waitMs))
                    return std::unexpected(
                        u"the service running at %1 (pid %2) did not end; stop it first"_s.arg(path)
                            .arg(found.listener.pid));
                replaced_ = found.listener.pid;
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
        device_ = st.st_dev;
        inode_ = st.st_ino;
        fd_ = std::move(fd);
        bound_ = true;
        return {};
    }
    return std::unexpected(u"%1 is taken by another start; try again"_s.arg(path));
}

bool ServiceSocket::listen() {
    const bool listening = fd_ && (!bound_ || ::listen(fd_.get(), backlog) == 0);
    lock_.reset();
    if (!listening) return false;
    acceptor_ = new QSocketNotifier(qintptr(fd_.get()), QSocketNotifier::Read, this);
    connect(acceptor_, &QSocketNotifier::activated, this, &ServiceSocket::accept);
    return true;
}

void ServiceSocket::accept() {
    // A few at a wake, then back to the event loop: a peer that reconnects
    // as fast as it is refused would otherwise keep this loop from ever
    // ending, and the allowed user's requests from ever being read. The
    // notifier wakes again while connections wait.
    constexpr int perWake = 32;
    for (int taken = 0; taken < perWake; ++taken) {
        Descriptor connection(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors: a pause, rather than a wake for every
            // connection still waiting.
            if (errno == EMFILE || errno == ENFILE) {
                acceptor_->setEnabled(false);
                QTimer::singleShot(100, acceptor_,
                                   [acceptor = acceptor_] { acceptor->setEnabled(true); });
            }
            return;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(connection.get())) {
            delete socket;
            continue;
        }
        // The socket closes it from now on.
        [[maybe_unused]] const int handed = connection.release();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const std::optional<uid_t> user = peerUser(socket->socketDescriptor());
        const bool allowed = user && (*user == 0 || allowedUsers_.contains(*user));
        // Each allowed user has connections of their own to spend: another
        // user's flood never takes a place of theirs, and a refused peer is
        // gone at once instead of lingering until it hangs up.
        if (!allowed || clients_.count(*user) >= maxClientsPerUser) {
            // A flood of them writes a line a second, with its count.
            if (const std::optional<int> times = refusals_.due()) {
                if (*times == 1)
                    qCWarning(tunnelLog) << "peer refused";
                else
                    qCWarning(tunnelLog) << "peer refused" << *times << "times";
            }
            socket->write(Wire::line(
                Wire::refusal(Wire::ErrorCode::notAllowed,
                              ServiceRefusals::words(ServiceRefusals::Sentence::userNotAllowed))));
            socket->flush();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        clients_.insert(*user, socket);
        connect(socket, &QObject::destroyed, this,
                [this, user = *user, socket] { clients_.remove(user, socket); });
        emit peerConnected(socket);
    }
}

void ServiceSocket::release() {
    lock_.reset();
    if (!fd_ || !bound_) return;
    // Removed only while the path is the socket bound here: a service that
    // took it over meanwhile keeps its own.
    const QByteArray name = QFile::encodeName(path_);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == device_ &&
        st.st_ino == inode_)
        ::unlink(name.constData());
    fd_.reset();
}

}  // namespace vesk::tunnel
