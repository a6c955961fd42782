// The application's one connection to the tunnel service (vesk-tunneld):
// a lasting "watch" connection that follows the tunnel's status, and one
// request at a time over a connection of its own. When the service is gone
// (not installed, restarting) the status is invalid and the watch is tried
// again: every few seconds while the service's socket is there, else as soon
// as its folder changes (with a slow retry behind, for what a folder watch
// cannot see), so that an absent service costs no wake-ups. The watch
// follows the service that answers the socket now: once the socket's path
// is another socket than the one it connected to (a service that took it
// over), it is made again there, and the status is that service's. The preferences, the
// configuration and the session all speak to the service through this object alone.
#pragma once

#include "tunnel/TunnelWire.h"
#include "vpn/ServiceLine.h"
#include "vpn/TunnelError.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace vesk::platform {

class ServiceConnection : public QObject {
    Q_OBJECT
public:
    explicit ServiceConnection(QString socketPath, QObject* parent = nullptr);
    ~ServiceConnection() override;

    const QString& socketPath() const { return socketPath_; }
    // The tunnel's status and connected date as last reported by the service.
    int status() const { return status_; }
    std::optional<QDateTime> connectedDate() const { return connectedDate_; }
    // The service's sentence for the user on why the status is what it is
    // (the network held closed while its firewall cannot be written);
    // nothing otherwise.
    const std::optional<QString>& reason() const { return reason_; }

    // One request; nothing when the service cannot be reached, closes the
    // connection or does not answer in time.
    QCoro::Task<std::optional<QJsonObject>> ask(QJsonObject request, int timeoutMs = 10000);
    // A request of the connect road: a service that took the connection is
    // running, however slow, and its answer is waited for (the user's
    // disconnect leaves the wait behind).
    static constexpr int untilAnswered = 0;
    // One request whose answer nobody waits for.
    void send(QJsonObject request, int timeoutMs = 10000);

    // The error of a request the service did not answer.
    static TunnelError unreachable();
    // The error a refusal of the service carries; `fallback` when it carries
    // none or the service did not answer.
    static TunnelError errorOf(const std::optional<QJsonObject>& answer,
                               const TunnelError& fallback);

signals:
    void statusChanged();

private:
    void watch();
    void readEvents();
    void lost();
    // After a lost watch: when to try again.
    void waitForService();
    // Watches the socket's folder, or the nearest one above it that exists.
    void watchFolder();
    void folderChanged();
    void setStatus(int status, std::optional<QDateTime> connectedDate,
                   std::optional<QString> reason = std::nullopt);
    // The socket file at the path now, as (device, inode); nothing without one.
    std::optional<std::pair<quint64, quint64>> socketFile() const;

    QString socketPath_;
    QLocalSocket watcher_;
    // The watch's events, line by line, each connection afresh.
    ServiceLine events_{quelt::TunnelWire::maxEvent};
    QTimer retry_;
    QFileSystemWatcher folders_;
    int status_ = quelt::TunnelWire::Status::invalid;
    std::optional<QDateTime> connectedDate_;
    std::optional<QString> reason_;
    // Tries in quick succession since the socket came or the watch was lost.
    int quickTries_ = 0;
    // The socket file the watch connected to.
    std::optional<std::pair<quint64, quint64>> watchedFile_;
};

}  // namespace vesk::platform
