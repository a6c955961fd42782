/*
 * Turns start, stop and provider messages into JSON requests to the service, while status and date
 * are read from what the preferences last cached. The preferences are held weakly: once they are
 * gone, status is 0, a start fails as unreachable and a stop does nothing.
 */
#include "ServiceTunnelSession.h"

#include "tunnel/ServiceRequest.h"
#include "tunnel/ServiceTunnelPreferences.h"

#include <QJsonDocument>

namespace vesk::platform {

using namespace Qt::StringLiterals;

ServiceTunnelSession::ServiceTunnelSession(ServiceTunnelPreferences* preferences)
    : preferences_(preferences) {}

int ServiceTunnelSession::status() const {
    return preferences_ ? preferences_->status() : 0;
}

std::optional<QDateTime> ServiceTunnelSession::connectedDate() const {
    return preferences_ ? preferences_->connectedDate() : std::nullopt;
}

TunnelError ServiceTunnelSession::errorOf(const std::optional<QJsonObject>& answer,
                                          const TunnelError& fallback) {
    if (!answer) return fallback;
    const QJsonObject error = answer->value(u"error").toObject();
    // An answer without an error object reads as an empty one and fails this check too. Only the
    // description may be missing; it is then empty.
    if (!error.value(u"domain").isString() || !error.value(u"code").isDouble()) return fallback;
    return {error.value(u"domain").toString(), qint64(error.value(u"code").toDouble()),
            error.value(u"description").toString()};
}

QCoro::Task<std::optional<TunnelError>> ServiceTunnelSession::start(
    QMap<QString, QString> options) {
    if (!preferences_) co_return ServiceTunnelPreferences::unreachable();
    QJsonObject sent;
    for (auto it = options.cbegin(); it != options.cend(); ++it) sent.insert(it.key(), it.value());
    // A large configuration may take the service a moment to check.
    const QJsonObject request{{u"op"_s, u"start"_s}, {u"options"_s, sent}};
    // Nothing of this session is used after the wait, only static functions, so the session may be
    // destroyed meanwhile.
    const std::optional<QJsonObject> answer =
        co_await ServiceRequest::ask(preferences_->socketPath(), request, 30000);
    if (answer && answer->value(u"ok") == true) co_return std::nullopt;
    co_return errorOf(answer, ServiceTunnelPreferences::unreachable());
}

void ServiceTunnelSession::stop() {
    if (!preferences_) return;
    // Nobody waits for the outcome, so the request deletes itself when done.
    auto* request = new ServiceRequest(preferences_->socketPath(), {{u"op"_s, u"stop"_s}}, 10000);
    QObject::connect(request, &ServiceRequest::done, request, &QObject::deleteLater);
}

QCoro::Task<std::optional<QByteArray>> ServiceTunnelSession::sendProviderMessage(
    QByteArray message) {
    if (!preferences_) co_return std::nullopt;
    // The message travels as JSON text, so it must be valid UTF-8: other bytes would be replaced
    // on the way.
    const QJsonObject request{{u"op"_s, u"message"_s}, {u"data"_s, QString::fromUtf8(message)}};
    const std::optional<QJsonObject> answer =
        co_await ServiceRequest::ask(preferences_->socketPath(), request);
    // An empty string in the answer still counts as a reply and gives an empty array, not nullopt.
    if (!answer || answer->value(u"ok") != true || !answer->value(u"data").isString())
        co_return std::nullopt;
    co_return answer->value(u"data").toString().toUtf8();
}

}  // namespace vesk::platform
