// The tunnel preferences on Linux: the one tunnel configuration and its
// session live with the tunnel service (vesk-tunneld), reached through one
// ServiceConnection whose status changes are the preferences' own.
#pragma once

#include "vpn/ServiceConnection.h"
#include "vpn/TunnelPreferences.h"

namespace vesk::platform {

class ServiceTunnelPreferences : public TunnelPreferences {
    Q_OBJECT
public:
    // The service's socket where the installation puts it.
    static QString defaultSocket();

    explicit ServiceTunnelPreferences(QString socketPath = defaultSocket(),
                                      QObject* parent = nullptr);

    QCoro::Task<std::expected<Configurations, TunnelError>> loadAll() override;
    std::shared_ptr<TunnelConfiguration> makeNew() override;

    ServiceConnection* connection() { return &connection_; }

private:
    ServiceConnection connection_;
};

}  // namespace vesk::platform
