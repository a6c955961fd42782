/*
 * Saving and loading back each send one request over the shared connection and wait for as long as
 * the service holds it. A vanished connection, a missing answer and a refusal all come back as the
 * same unreachable() error. settings_ changes only after a load that brought a configuration.
 */
#include "ServiceTunnelConfiguration.h"

#include "tunnel/TunnelWire.h"

namespace vesk::platform {

namespace Wire = quelt::TunnelWire;

ServiceTunnelConfiguration::ServiceTunnelConfiguration(ServiceConnection* connection)
    : connection_(connection), session_(connection) {}

QCoro::Task<std::optional<TunnelError>> ServiceTunnelConfiguration::save() {
    if (!connection_) co_return ServiceConnection::unreachable();
    const std::optional<QJsonObject> answer =
        co_await connection_->ask(Wire::saveRequest(settings_), ServiceConnection::untilAnswered);
    if (answer && Wire::isAccepted(*answer)) co_return std::nullopt;
    co_return ServiceConnection::unreachable();
}

QCoro::Task<std::optional<TunnelError>> ServiceTunnelConfiguration::loadBack() {
    if (!connection_) co_return ServiceConnection::unreachable();
    const std::optional<QJsonObject> answer = co_await connection_->ask(
        Wire::request(Wire::Operation::load), ServiceConnection::untilAnswered);
    if (!answer || !Wire::isAccepted(*answer)) co_return ServiceConnection::unreachable();
    const auto saved = Wire::configurationsOf(*answer);
    // An empty list counts as a failure here, which also keeps first() valid; entries after the
    // first are ignored.
    if (!saved || saved->isEmpty()) co_return ServiceConnection::unreachable();
    settings_ = saved->first();
    co_return std::nullopt;
}

TunnelSession* ServiceTunnelConfiguration::session() {
    // Points to a member, so it must not be used after this configuration is gone.
    return settings_.tunnelProvider ? &session_ : nullptr;
}

}  // namespace vesk::platform
