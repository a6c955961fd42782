// The endpoints of a configuration's outbounds and what a probe of each
// dials: host, port and the name a TLS or REALITY handshake sends.
#include "core/XrayConfig.h"

#include "base/Numbers.h"
#include "base/UrlParts.h"
#include "core/XrayConfigForms.h"
#include "links/ShareKey.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace quelt::XrayConfig {

// --- Probe targets -----------------------------------------------------------------

namespace {

constexpr QStringView placeholderProtocol = CoreVocabulary::linkProtocol;

std::optional<int> portOf(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    return Numbers::truncSaturating<int>(v.toDouble());
}

// Both parts are needed: a text address without a numeric port, or the reverse, gives no endpoint.
std::optional<Endpoint> endpointOf(const QJsonObject& settings) {
    const QJsonValue address = settings.value(u"address");
    const std::optional<int> port = portOf(settings.value(u"port"));
    if (!address.isString() || !port) return std::nullopt;
    return Endpoint{address.toString(), *port};
}

// A placeholder outbound carries a share link in place of core settings.
std::optional<Endpoint> placeholderEndpoint(const QJsonObject& settings) {
    const std::optional<QString> link = textOf(settings.value(u"link"));
    if (!link) return std::nullopt;
    // The link goes through the full share-key reading, so one that ShareKey refuses leaves the
    // outbound without an endpoint, and an accepted one brings a port from 1 to 65535.
    std::expected<ShareKey, ShareKey::Failure> key = ShareKey::fromParsing(*link);
    if (!key) return std::nullopt;
    return Endpoint{std::move(key->host), key->port};
}

std::optional<Endpoint> outboundEndpoint(const QJsonObject& outbound, const QJsonObject& settings) {
    if (textOf(outbound.value(u"protocol")) == placeholderProtocol)
        return placeholderEndpoint(settings);
    // Only the first server of the list is looked at. An empty list, or a first entry without a
    // usable address and port, falls through to an address and port written directly in the
    // settings.
    if (const std::optional<QJsonArray> vnext = objectsOf(settings.value(u"vnext"));
        vnext && !vnext->isEmpty()) {
        if (std::optional<Endpoint> endpoint = endpointOf(vnext->first().toObject()))
            return endpoint;
    }
    return endpointOf(settings);
}

// Keyed by tag: when two outbounds share a tag, the later endpoint replaces the earlier one. An
// outbound without a tag, settings or endpoint is left out.
QMap<QString, Endpoint> endpointsIn(const QJsonArray& outbounds) {
    QMap<QString, Endpoint> map;
    for (const QJsonValue& value : outbounds) {
        // A value that is no object turns into an empty one here, finds no tag and is skipped.
        const QJsonObject outbound = value.toObject();
        const std::optional<QString> tag = textOf(outbound.value(u"tag"));
        const std::optional<QJsonObject> settings = objectOf(outbound.value(u"settings"));
        if (!tag || !settings) continue;
        if (std::optional<Endpoint> endpoint = outboundEndpoint(outbound, *settings))
            map.insert(*tag, std::move(*endpoint));
    }
    return map;
}

// No value means that the outbound makes no TLS or REALITY handshake, which differs from a
// handshake without a configured name: that one yields the host.
std::optional<QString> streamTlsName(const QJsonObject& outbound, const QString& host) {
    const std::optional<QJsonObject> stream = objectOf(outbound.value(u"streamSettings"));
    if (!stream) return std::nullopt;
    // An absent "security" reads as empty and so ends as no handshake; lower-casing lets "TLS"
    // match as well.
    const QString security = textOf(stream->value(u"security")).value_or(QString{}).toLower();
    QStringView settingsKey;
    if (security == u"reality") {
        settingsKey = u"realitySettings";
    } else if (security == u"tls") {
        settingsKey = u"tlsSettings";
    } else {
        return std::nullopt;
    }
    const std::optional<QJsonObject> settings = objectOf(stream->value(settingsKey));
    if (settings)
        if (std::optional<QString> name = textOf(settings->value(u"serverName"))) return name;
    return host;
}

}  // namespace

// A configuration without a list of outbounds gives an empty map, not a failure.
QMap<QString, Endpoint> endpoints(const CoreDocument& config) {
    return endpointsIn(config.outbounds().value_or(QJsonArray{}));
}

QMap<QString, Endpoint> endpoints(const QString& config) {
    return asked(config, [](const CoreDocument& d) { return endpoints(d); });
}

// The link's own query decides, in place of streamSettings. As in streamTlsName, no value means no
// handshake and the host stands in for a missing name.
std::optional<QString> tlsName(const QString& ofLink, const QString& host) {
    const std::optional<UrlParts> url = UrlParts::parse(ofLink);
    if (!url) return std::nullopt;
    // A parameter that is absent and one written without a value both read as empty.
    const auto item = [&](QStringView name) {
        const std::optional<UrlParts::QueryItem> found = url->firstQueryItem(name);
        return found ? found->value.value_or(QString{}) : QString{};
    };
    const QString security = item(u"security").toLower();
    const bool trojan = url->scheme.value_or(QString{}).toLower() == u"trojan";
    // Trojan runs over TLS unless the link says otherwise: without "security" it counts as TLS,
    // with "security=none" it does not, while other schemes must name "tls" or "reality".
    const bool usesTls =
        security == u"tls" || security == u"reality" || (trojan && security != u"none");
    if (!usesTls) return std::nullopt;
    const QString sni = item(u"sni");
    return sni.isEmpty() ? host : sni;
}

QMap<QString, ProbeTarget> probeTargets(const CoreDocument& config) {
    const QJsonArray outbounds = config.outbounds().value_or(QJsonArray{});
    const QMap<QString, Endpoint> ends = endpointsIn(outbounds);

    QMap<QString, ProbeTarget> targets;
    for (const QJsonValue& value : outbounds) {
        const QJsonObject outbound = value.toObject();
        const std::optional<QString> tag = textOf(outbound.value(u"tag"));
        if (!tag) continue;
        const auto end = ends.constFind(*tag);
        // Without an endpoint there is nothing to dial, so the tag gets no target.
        if (end == ends.cend()) continue;

        std::optional<QString> name;
        if (textOf(outbound.value(u"protocol")) == placeholderProtocol) {
            const std::optional<QJsonObject> settings = objectOf(outbound.value(u"settings"));
            if (settings)
                if (const std::optional<QString> link = textOf(settings->value(u"link")))
                    name = tlsName(*link, end->host);
        } else {
            name = streamTlsName(outbound, end->host);
        }
        // An empty server name or host is no name to send, so the target is stored without one.
        if (name && name->isEmpty()) name.reset();
        targets.insert(*tag, ProbeTarget{end->host, end->port, std::move(name)});
    }
    return targets;
}

QMap<QString, ProbeTarget> probeTargets(const QString& config) {
    return asked(config, [](const CoreDocument& d) { return probeTargets(d); });
}

}  // namespace quelt::XrayConfig
