/*
 * Loading asks the service for its saved settings and wraps each entry in a new configuration that
 * points at this object's connection_. makeNew() does the same with default settings and sends
 * nothing. Status changes of the connection are passed on signal to signal.
 */
#include "ServiceTunnelPreferences.h"

#include "tunnel/TunnelWire.h"
#include "vpn/ServiceTunnelConfiguration.h"

#include <QPointer>

namespace vesk::platform {

using namespace Qt::StringLiterals;
namespace Wire = quelt::TunnelWire;

QString ServiceTunnelPreferences::defaultSocket() {
    return u"/run/vesk/tunnel.sock"_s;
}

ServiceTunnelPreferences::ServiceTunnelPreferences(QString socketPath, QObject* parent)
    : TunnelPreferences(parent), connection_(std::move(socketPath)) {
    connect(&connection_, &ServiceConnection::statusChanged, this,
            &TunnelPreferences::statusChanged);
}

QCoro::Task<std::expected<TunnelPreferences::Configurations, TunnelError>>
ServiceTunnelPreferences::loadAll() {
    QPointer<ServiceTunnelPreferences> self(this);
    const std::optional<QJsonObject> answer =
        co_await connection_.ask(Wire::request(Wire::Operation::load));
    // The object may have been destroyed during the wait, and the code below uses connection_; the
    // caller then gets an empty list, not an error.
    if (!self) co_return Configurations{};
    using Saved = std::expected<QList<TunnelSettings>, Wire::Refused>;
    // No answer and a refusal both become a Refused, so the one test below also covers an answer
    // whose configurations cannot be read.
    const Saved saved = answer && Wire::isAccepted(*answer)
                            ? Wire::configurationsOf(*answer)
                            : Saved(std::unexpected(Wire::Refused()));
    if (!saved) co_return std::unexpected(ServiceConnection::unreachable());
    Configurations out;
    // An empty saved list is a success here, unlike in loadBack().
    for (const TunnelSettings& settings : *saved) {
        auto configuration = std::make_shared<ServiceTunnelConfiguration>(&connection_);
        configuration->settings() = settings;
        out.append(std::move(configuration));
    }
    co_return out;
}

std::shared_ptr<TunnelConfiguration> ServiceTunnelPreferences::makeNew() {
    return std::make_shared<ServiceTunnelConfiguration>(&connection_);
}

}  // namespace vesk::platform
