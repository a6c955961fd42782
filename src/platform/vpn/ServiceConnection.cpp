#include "ServiceConnection.h"

#include "tunnel/TunnelWire.h"
#include "vpn/ServiceRequest.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vesk::platform {

using namespace Qt::StringLiterals;
namespace Wire = quelt::TunnelWire;

namespace {
constexpr int retryMs = 3000;          // a socket that is there but does not answer
constexpr int againMs = 250;           // a socket just come or a watch just lost: soon again
constexpr int quickTries = 12;         // that many times, then every retryMs
constexpr int missingRetryMs = 60000;  // no socket, its folder watched
}  // namespace

ServiceConnection::ServiceConnection(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &ServiceConnection::watch);
    connect(&watcher_, &QLocalSocket::connected, this, [this] {
        // Found: its folder stays watched, for a service that takes the
        // socket over from this one.
        watchedFile_ = socketFile();
        watchFolder();
        events_ = ServiceLine(Wire::maxEvent);
        watcher_.write(Wire::line(Wire::request(Wire::Operation::watch)));
    });
    connect(&folders_, &QFileSystemWatcher::directoryChanged, this,
            &ServiceConnection::folderChanged);
    connect(&watcher_, &QLocalSocket::readyRead, this, &ServiceConnection::readEvents);
    connect(&watcher_, &QLocalSocket::disconnected, this, &ServiceConnection::lost);
    connect(&watcher_, &QLocalSocket::errorOccurred, this, &ServiceConnection::lost);
    QTimer::singleShot(0, this, &ServiceConnection::watch);
}

// The socket aborts its connection as it is destroyed and reports it lost;
// a status change then would reach observers that are being destroyed
// themselves (the tunnel controller owns the preferences that own this).
ServiceConnection::~ServiceConnection() {
    QObject::disconnect(&watcher_, nullptr, this, nullptr);
}

// The service's own domain, not the configuration's read-write failure: the
// application ends an attempt with that one quietly (there it means the user
// declined to save the configuration), and a service that does not answer
// must be told.
TunnelError ServiceConnection::unreachable() {
    return {Wire::errorDomain.toString(), qint64(Wire::ErrorCode::unreachable),
            u"Служба подключения не отвечает."_s};
}

TunnelError ServiceConnection::errorOf(const std::optional<QJsonObject>& answer,
                                       const TunnelError& fallback) {
    if (!answer) return fallback;
    const std::optional<Wire::Refusal> refusal = Wire::refusalOf(*answer);
    if (!refusal) return fallback;
    return {refusal->domain, refusal->code, refusal->description};
}

QCoro::Task<std::optional<QJsonObject>> ServiceConnection::ask(QJsonObject request, int timeoutMs) {
    return ServiceRequest::ask(socketPath_, std::move(request), timeoutMs);
}

void ServiceConnection::send(QJsonObject request, int timeoutMs) {
    auto* pending = new ServiceRequest(socketPath_, std::move(request), timeoutMs);
    QObject::connect(pending, &ServiceRequest::done, pending, &QObject::deleteLater);
}

void ServiceConnection::watch() {
    if (watcher_.state() != QLocalSocket::UnconnectedState) return;
    watcher_.connectToServer(socketPath_);
}

void ServiceConnection::readEvents() {
    // A line that is no event (malformed, or longer than any event) is
    // passed over, and the watch reads on.
    while (const std::optional<ServiceLine::Read> read = events_.next(watcher_)) {
        if (read->overlong) continue;
        const std::optional<QJsonObject> event = Wire::objectOf(read->text);
        if (!event) continue;
        if (const std::optional<Wire::StatusReport> report = Wire::statusOf(*event)) {
            std::optional<QDateTime> date;
            if (report->connectedMs)
                date = QDateTime::fromMSecsSinceEpoch(*report->connectedMs, Qt::UTC);
            setStatus(int(report->status), date, report->reason);
        }
    }
}

void ServiceConnection::setStatus(int status, std::optional<QDateTime> connectedDate,
                                  std::optional<QString> reason) {
    if (status == status_ && connectedDate == connectedDate_ && reason == reason_) return;
    status_ = status;
    connectedDate_ = std::move(connectedDate);
    reason_ = std::move(reason);
    emit statusChanged();
}

void ServiceConnection::lost() {
    const bool wasWatching = watchedFile_.has_value();
    watchedFile_.reset();
    if (watcher_.state() != QLocalSocket::UnconnectedState) watcher_.abort();
    setStatus(Wire::Status::invalid, std::nullopt);
    // A service that just went may have made way for another at once, and
    // a service listens a moment after its socket appears.
    if (wasWatching) quickTries_ = 0;
    if (QFileInfo::exists(socketPath_) && quickTries_ < quickTries) {
        ++quickTries_;
        retry_.start(againMs);
        return;
    }
    waitForService();
}

std::optional<std::pair<quint64, quint64>> ServiceConnection::socketFile() const {
    struct stat st {};
    if (::lstat(QFile::encodeName(socketPath_).constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return std::nullopt;
    return std::pair{quint64(st.st_dev), quint64(st.st_ino)};
}

void ServiceConnection::waitForService() {
    if (QFileInfo::exists(socketPath_)) {
        if (!retry_.isActive()) retry_.start(retryMs);
        return;
    }
    watchFolder();
    // Without a folder watch the socket is looked for as often as before.
    const int wait = folders_.directories().isEmpty() ? retryMs : missingRetryMs;
    if (!retry_.isActive() || retry_.remainingTime() > wait) retry_.start(wait);
}

void ServiceConnection::watchFolder() {
    QString folder = QFileInfo(socketPath_).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).absolutePath();
        if (above == folder) return;
        folder = above;
    }
    const QStringList watched = folders_.directories();
    if (watched == QStringList{folder}) return;
    if (!watched.isEmpty()) folders_.removePaths(watched);
    folders_.addPath(folder);
}

// The socket (or a folder on its way) may have come: look at once. While
// watching, a socket that is gone or another one is another service's, or
// none: the watch goes to whatever answers there now.
void ServiceConnection::folderChanged() {
    if (watcher_.state() == QLocalSocket::ConnectedState && watchedFile_) {
        if (socketFile() != watchedFile_) lost();
        return;
    }
    if (watcher_.state() != QLocalSocket::UnconnectedState) return;
    if (QFileInfo::exists(socketPath_)) {
        quickTries_ = 0;
        retry_.stop();
        watch();
        return;
    }
    waitForService();
}

}  // namespace vesk::platform
