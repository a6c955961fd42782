// The session of the Linux tunnel service's one tunnel: start with the
// options, stop, status from the service's pushed changes, and provider
// messages (the observatory).
#pragma once

#include "tunnel/TunnelSession.h"

#include <QJsonObject>
#include <QPointer>

namespace vesk::platform {

class ServiceTunnelPreferences;

class ServiceTunnelSession : public TunnelSession {
public:
    explicit ServiceTunnelSession(ServiceTunnelPreferences* preferences);

    int status() const override;
    std::optional<QDateTime> connectedDate() const override;
    QCoro::Task<std::optional<TunnelError>> start(QMap<QString, QString> options) override;
    void stop() override;
    QCoro::Task<std::optional<QByteArray>> sendProviderMessage(QByteArray message) override;

    // The error a refusal of the service carries; `fallback` when it carries
    // none or the service did not answer.
    static TunnelError errorOf(const std::optional<QJsonObject>& answer,
                               const TunnelError& fallback);

private:
    QPointer<ServiceTunnelPreferences> preferences_;
};

}  // namespace vesk::platform
