// Setups built from share keys: a provider's subscription answer or links
// the user pasted. The service's own profile document is read in
// ServerProfile.cpp.
#include "setup/ServerProfile.h"

#include "base/Utf8.h"
#include "core/ForeignConfig.h"
#include "links/SubscriptionMeta.h"

#include <algorithm>

namespace quelt {

ServerProfile ServerProfile::fromKeys(const ShareKeys& keys, Foreign::Kind kind,
                                      const std::optional<SubscriptionMeta>& meta,
                                      const QString& title) {
    constexpr qint64 defaultRefreshHours = 12;
    constexpr qint64 shortestRefresh = 1;
    constexpr qint64 longestRefresh = 168;

    // Without `meta` a default-made value stands in, so that each field below falls back on its
    // own without a second check.
    const SubscriptionMeta headers = meta.value_or(SubscriptionMeta{});
    ServerProfile p;
    p.state = State::active;
    // A title from the headers wins, then the name of a lone key, but only for kind `keys`; a
    // subscription holding one key still takes the caller's `title`.
    if (headers.title)
        p.title = *headers.title;
    else if (kind == Foreign::Kind::keys && keys.keys.size() == 1)
        p.title = keys.keys.front().name;
    else
        p.title = title;
    p.until = headers.expire;
    if (headers.announce)
        p.notice = Notice{QStringLiteral("announce"), *headers.announce, Notice::Level::info};
    // Clamped while still 64 bits wide, so a huge value cannot overflow the int: 0 becomes 1, 500
    // becomes 168, and a missing value gives 12.
    p.refreshHours = int(std::clamp(headers.updateHours.value_or(defaultRefreshHours),
                                    shortestRefresh, longestRefresh));
    for (const ShareKey& key : keys.keys)
        p.entrances.append(
            Entrance{key.id, key.name, key.host, Entrance::Path::unknown, true, key.detail});
    p.xrayConfig = ForeignConfig::build(keys.keys);
    p.foreign =
        Foreign{kind, headers.usedBytes, headers.totalBytes, headers.webPage, headers.support};
    return p;
}

std::expected<ServerProfile, ShareKeys::Error> ServerProfile::fromSubscription(
    const QByteArray& body, const QList<std::pair<QByteArray, QByteArray>>& headers,
    const QString& host) {
    // Checked before decoding and parsing, so an oversized body costs neither; a body of exactly
    // the limit still passes, and a longer one is reported as holding no keys.
    if (body.size() > subscriptionBodyLimit) return std::unexpected(ShareKeys::Failure::noKeys());
    // Latin-1 gives every byte a character, so a body that is not UTF-8 still reaches the parser,
    // which then decides whether it holds keys.
    const QString text = Utf8::decode(body).value_or(QString::fromLatin1(body));
    auto keys = ShareKeys::fromParsing(text);
    if (!keys) return std::unexpected(keys.error());
    return fromKeys(*keys, Foreign::Kind::subscription, SubscriptionMeta::fromHeaders(headers),
                    host);
}

}  // namespace quelt
