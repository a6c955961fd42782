// The session of the Linux tunnel service's one tunnel: start with the
// options, stop, status from the service's pushed changes, and provider
// messages (the observatory).
#pragma once

#include "vpn/ServiceConnection.h"
#include "vpn/TunnelSession.h"

#include <QPointer>

namespace vesk::platform {

class ServiceTunnelSession : public TunnelSession {
public:
    explicit ServiceTunnelSession(ServiceConnection* connection);

    int status() const override;
    std::optional<QDateTime> connectedDate() const override;
    std::optional<QString> reason() const override;
    QCoro::Task<std::optional<TunnelError>> start(quelt::TunnelWire::StartOptions options) override;
    void stop(quelt::TunnelWire::StopFor why) override;
    QCoro::Task<std::optional<QByteArray>> sendProviderMessage(QByteArray message) override;

private:
    QPointer<ServiceConnection> connection_;
};

}  // namespace vesk::platform
