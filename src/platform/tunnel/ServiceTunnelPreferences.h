// The tunnel preferences on Linux: the one tunnel configuration and its
// session live with the tunnel service (vesk-tunneld), reached over its local
// socket. A lasting "watch" connection follows the tunnel's status; when the
// service is gone (not installed, restarting) the status is invalid and the
// connection is tried again every few seconds.
#pragma once

#include "tunnel/TunnelPreferences.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTimer>

#include <optional>

namespace vesk::platform {

class ServiceTunnelPreferences : public TunnelPreferences {
    Q_OBJECT
public:
    // The service's socket where the installation puts it.
    static QString defaultSocket();

    explicit ServiceTunnelPreferences(QString socketPath = defaultSocket(),
                                      QObject* parent = nullptr);
    ~ServiceTunnelPreferences() override;

    QCoro::Task<std::expected<Configurations, TunnelError>> loadAll() override;
    std::shared_ptr<TunnelConfiguration> makeNew() override;

    const QString& socketPath() const { return socketPath_; }
    // The tunnel's status and connected date as last reported by the service.
    int status() const { return status_; }
    std::optional<QDateTime> connectedDate() const { return connectedDate_; }

    // The error of a request the service did not answer.
    static TunnelError unreachable();
    static constexpr qint64 unreachableCode = 10;

private:
    void watch();
    void readEvents();
    void apply(const QJsonObject& event);
    void lost();

    QString socketPath_;
    QLocalSocket watcher_;
    QTimer retry_;
    int status_ = 0;
    std::optional<QDateTime> connectedDate_;
};

}  // namespace vesk::platform
