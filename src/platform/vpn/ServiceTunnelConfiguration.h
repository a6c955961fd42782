// The one tunnel configuration kept by the Linux tunnel service, and its
// session. Saving writes the settings to the service; loading back reads
// them from there.
#pragma once

#include "vpn/ServiceConnection.h"
#include "vpn/ServiceTunnelSession.h"
#include "vpn/TunnelConfiguration.h"

#include <QPointer>

namespace vesk::platform {

class ServiceTunnelConfiguration : public TunnelConfiguration {
public:
    explicit ServiceTunnelConfiguration(ServiceConnection* connection);

    QCoro::Task<std::optional<TunnelError>> save() override;
    QCoro::Task<std::optional<TunnelError>> loadBack() override;
    // The session, once the settings name a tunnel provider.
    TunnelSession* session() override;

private:
    QPointer<ServiceConnection> connection_;
    ServiceTunnelSession session_;
};

}  // namespace vesk::platform
