// The proxy core's configuration for a setup made of share keys (a provider's
// subscription or pasted links). The core's inbound, DNS, log and routing are
// written in full; each key stands in it as a placeholder outbound of the
// protocol "quelt-link" carrying the key's link, which the tunnel side turns
// into the core's own outbound, together with the outbound "proxy" that the
// rules "quelt-check" and "quelt-main" send traffic to.
//
// The configuration holds credentials (the share links): nothing here logs it.
#pragma once

#include "core/CoreVocabulary.h"
#include "links/ShareKey.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quelt::ForeignConfig {

// The protocol of a placeholder outbound.
inline constexpr QStringView placeholder = CoreVocabulary::linkProtocol;
// The outbound the main and check rules send traffic to.
inline constexpr QStringView proxyTag = CoreVocabulary::proxyOutbound;
inline constexpr int version = 1;

// The public DNS-over-HTTPS resolver the configuration asks, pinned to its
// address so that resolving it needs no DNS.
struct Resolver {
    QString host;
    QString address;  // IPv4
    QString queryUrl;
};
const Resolver& resolver();

// A placeholder outbound as read back.
struct Placeholder {
    QString id;    // the outbound's "tag"
    QString name;  // "settings"."name", empty when not text
    QString link;  // "settings"."link"
    bool operator==(const Placeholder&) const = default;
};

// The configuration text for the keys, in their order: compact, members of
// every object sorted by name, "/" written as "\/". "{}" when it cannot be
// written. The same keys always give the same text.
QString build(const QList<ShareKey>& keys);

// The whole document with the given outbounds after the three fixed ones.
QJsonObject template_(const QJsonArray& outbounds);

// The placeholders of a configuration, in order; empty for a text that is not
// a JSON object or whose "outbounds" is not an array of objects.
QList<Placeholder> placeholders(const QString& config);
bool hasPlaceholders(const QString& config);

// The configuration written anew from the placeholders whose links still
// read as share keys; nothing when none does.
std::optional<QString> rebuild(const QString& config);

}  // namespace quelt::ForeignConfig
