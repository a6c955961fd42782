/*
 * Status, date and reason are read from what the connection last heard, without asking the
 * service; start, stop and provider messages each go out as a request. Once the connection is
 * destroyed, the readings fall back to invalid or nothing, start() fails as unreachable and stop()
 * does nothing.
 */
#include "ServiceTunnelSession.h"

#include "tunnel/TunnelWire.h"

namespace vesk::platform {

namespace Wire = quelt::TunnelWire;

ServiceTunnelSession::ServiceTunnelSession(ServiceConnection* connection)
    : connection_(connection) {}

int ServiceTunnelSession::status() const {
    return connection_ ? connection_->status() : invalid;
}

std::optional<QDateTime> ServiceTunnelSession::connectedDate() const {
    return connection_ ? connection_->connectedDate() : std::nullopt;
}

std::optional<QString> ServiceTunnelSession::reason() const {
    return connection_ ? connection_->reason() : std::nullopt;
}

QCoro::Task<std::optional<TunnelError>> ServiceTunnelSession::start(Wire::StartOptions options) {
    if (!connection_) co_return ServiceConnection::unreachable();
    // A large configuration may take the service a moment to check, a busy
    // machine longer: its answer is waited for.
    const std::optional<QJsonObject> answer =
        co_await connection_->ask(Wire::startRequest(options), ServiceConnection::untilAnswered);
    if (answer && Wire::isAccepted(*answer)) co_return std::nullopt;
    // A refusal that carries an error keeps it; without one, or without an answer, the result is
    // unreachable().
    co_return ServiceConnection::errorOf(answer, ServiceConnection::unreachable());
}

void ServiceTunnelSession::stop(Wire::StopFor why) {
    // Nothing tells the caller whether the stop was accepted; the effect shows only in a later
    // status.
    if (connection_) connection_->send(Wire::stopRequest(why));
}

QCoro::Task<std::optional<QByteArray>> ServiceTunnelSession::sendProviderMessage(
    QByteArray message) {
    if (!connection_) co_return std::nullopt;
    // Unlike start(), this keeps ask()'s default limit of 10000 ms, after which the result is
    // nothing.
    const std::optional<QJsonObject> answer =
        co_await connection_->ask(Wire::messageRequest(message));
    const std::optional<QString> data = answer ? Wire::answerDataOf(*answer) : std::nullopt;
    if (!data) co_return std::nullopt;
    co_return data->toUtf8();
}

}  // namespace vesk::platform
