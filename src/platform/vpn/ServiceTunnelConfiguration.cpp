#include "ServiceTunnelConfiguration.h"

#include "tunnel/TunnelWire.h"

#include <QJsonArray>

namespace vesk::platform {

using namespace Qt::StringLiterals;
namespace Wire = quelt::TunnelWire;

ServiceTunnelConfiguration::ServiceTunnelConfiguration(ServiceConnection* connection)
    : connection_(connection), session_(connection) {}

QJsonObject ServiceTunnelConfiguration::toJson(const TunnelSettings& settings) {
    QJsonArray rules;
    for (TunnelSettings::OnDemandRule rule : settings.onDemandRules)
        if (rule == TunnelSettings::OnDemandRule::connect) rules.append(u"connect"_s);
    return {{u"tunnelProvider"_s, settings.tunnelProvider},
            {u"providerBundleIdentifier"_s, settings.providerBundleIdentifier},
            {u"serverAddress"_s, settings.serverAddress},
            {u"disconnectOnSleep"_s, settings.disconnectOnSleep},
            {u"localizedDescription"_s, settings.localizedDescription},
            {u"enabled"_s, settings.enabled},
            {u"onDemandEnabled"_s, settings.onDemandEnabled},
            {u"onDemandRules"_s, rules}};
}

TunnelSettings ServiceTunnelConfiguration::fromJson(const QJsonObject& json) {
    TunnelSettings settings;
    settings.tunnelProvider = json.value(u"tunnelProvider").toBool();
    settings.providerBundleIdentifier = json.value(u"providerBundleIdentifier").toString();
    settings.serverAddress = json.value(u"serverAddress").toString();
    settings.disconnectOnSleep = json.value(u"disconnectOnSleep").toBool();
    settings.localizedDescription = json.value(u"localizedDescription").toString();
    settings.enabled = json.value(u"enabled").toBool();
    settings.onDemandEnabled = json.value(u"onDemandEnabled").toBool();
    for (const QJsonValue& rule : json.value(u"onDemandRules").toArray())
        if (rule == u"connect"_s)
            settings.onDemandRules.append(TunnelSettings::OnDemandRule::connect);
    return settings;
}

QCoro::Task<std::optional<TunnelError>> ServiceTunnelConfiguration::save() {
    if (!connection_) co_return ServiceConnection::unreachable();
    const std::optional<QJsonObject> answer =
        co_await connection_->ask(Wire::saveRequest(toJson(settings_)));
    if (answer && Wire::isAccepted(*answer)) co_return std::nullopt;
    co_return ServiceConnection::unreachable();
}

QCoro::Task<std::optional<TunnelError>> ServiceTunnelConfiguration::loadBack() {
    if (!connection_) co_return ServiceConnection::unreachable();
    const std::optional<QJsonObject> answer =
        co_await connection_->ask(Wire::request(Wire::Operation::load));
    const QJsonArray saved = answer ? answer->value(u"configurations").toArray() : QJsonArray{};
    if (!answer || !Wire::isAccepted(*answer) || saved.isEmpty())
        co_return ServiceConnection::unreachable();
    settings_ = fromJson(saved.first().toObject());
    co_return std::nullopt;
}

TunnelSession* ServiceTunnelConfiguration::session() {
    return settings_.tunnelProvider ? &session_ : nullptr;
}

}  // namespace vesk::platform
