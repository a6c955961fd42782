/*
 * Wraps share keys in a complete core configuration and reads them back out of one. build() turns
 * each key into a placeholder outbound and hands the list to template_(), which supplies the
 * resolver, the tunnel inbound and the routing rules around it. placeholders() goes the other way,
 * and rebuild() joins the two, so the keys of an existing configuration end up in a freshly made
 * template. The member names written by build() and read by placeholders() must therefore stay the
 * same.
 */
#include "core/ForeignConfig.h"

#include "BuildSettings.h"
#include "base/JsonText.h"
#include "base/UrlParts.h"

namespace quelt::ForeignConfig {

using namespace Qt::StringLiterals;

namespace {

// "type" is inserted last, so each rule carries "field" even if the members passed in name another
// type.
QJsonObject rule(std::initializer_list<std::pair<QString, QJsonValue>> members) {
    QJsonObject object;
    for (const auto& [name, value] : members) object.insert(name, value);
    object.insert(u"type"_s, u"field"_s);
    return object;
}

}  // namespace

const Resolver& resolver() {
    // Read from the build settings once, at the first call. The query URL holds the host name, not
    // the address; template_() supplies the address separately.
    static const Resolver value{BuildSettings::dohHost(), BuildSettings::dohAddress(),
                                u"https://"_s + BuildSettings::dohHost() + u"/dns-query"_s};
    return value;
}

QJsonObject template_(const QJsonArray& outbounds) {
    const Resolver& dns = resolver();

    // Xray sends traffic that no rule matches to the first outbound, so placing "direct" first
    // makes it that default; the caller's outbounds follow the three fixed ones. Types 1 and 28 in
    // the DNS rule are A and AAAA queries.
    QJsonArray allOutbounds{
        QJsonObject{{u"protocol"_s, u"freedom"_s},
                    {u"tag"_s, CoreVocabulary::directOutbound.toString()}},
        QJsonObject{{u"protocol"_s, u"blackhole"_s},
                    {u"tag"_s, CoreVocabulary::blockOutbound.toString()}},
        QJsonObject{
            {u"protocol"_s, u"dns"_s},
            {u"settings"_s,
             QJsonObject{{u"rules"_s, QJsonArray{QJsonObject{{u"action"_s, u"hijack"_s},
                                                             {u"qType"_s, u"1,28"_s}},
                                                 QJsonObject{{u"action"_s, u"return"_s}}}}}},
            {u"tag"_s, u"dns-out"_s}},
    };
    for (const QJsonValue& outbound : outbounds) allOutbounds.append(outbound);

    // Private, link-local, multicast, broadcast, loopback and carrier-NAT ranges, for IPv4 and
    // IPv6. Under the "AsIs" strategy a domain name is not resolved in order to match them.
    const QJsonArray localRanges{
        u"10.0.0.0/8"_s,  u"172.16.0.0/12"_s,   u"192.168.0.0/16"_s, u"169.254.0.0/16"_s,
        u"224.0.0.0/4"_s, u"255.255.255.255"_s, u"127.0.0.0/8"_s,    u"100.64.0.0/10"_s,
        u"::1/128"_s,     u"fc00::/7"_s,        u"fe80::/10"_s,      u"ff00::/8"_s,
    };
    const QJsonArray rules{
        rule({{u"inboundTag"_s, QJsonArray{u"tun-in"_s}},
              {u"outboundTag"_s, u"dns-out"_s},
              {u"port"_s, u"53"_s},
              {u"ruleTag"_s, CoreVocabulary::dnsRule.toString()}}),
        rule({{u"domain"_s, QJsonArray{u"domain:"_s + BuildSettings::connectHost()}},
              {u"outboundTag"_s, proxyTag.toString()},
              {u"ruleTag"_s, CoreVocabulary::checkRule.toString()}}),
        rule({{u"ip"_s, localRanges},
              {u"outboundTag"_s, CoreVocabulary::directOutbound.toString()},
              {u"ruleTag"_s, CoreVocabulary::lanRule.toString()}}),
        rule({{u"network"_s, u"tcp,udp"_s},
              {u"outboundTag"_s, proxyTag.toString()},
              {u"ruleTag"_s, CoreVocabulary::mainRule.toString()}}),
    };

    // The "hosts" entry gives the resolver's own address, so reaching the query URL needs no
    // earlier lookup. Sniffing recovers a domain from connections that arrive with only an IP
    // address, which domain rules need; with "routeOnly" it serves routing alone and the
    // destination stays unchanged.
    return QJsonObject{
        {u"dns"_s, QJsonObject{{u"hosts"_s, QJsonObject{{dns.host, dns.address}}},
                               {u"queryStrategy"_s, u"UseIPv4"_s},
                               {u"servers"_s, QJsonArray{dns.queryUrl}}}},
        {u"inbounds"_s,
         QJsonArray{QJsonObject{
             {u"protocol"_s, u"tun"_s},
             {u"settings"_s, QJsonObject{{u"MTU"_s, 1500}, {u"name"_s, u"xray0"_s}}},
             {u"sniffing"_s,
              QJsonObject{{u"destOverride"_s, QJsonArray{u"http"_s, u"tls"_s, u"quic"_s}},
                          {u"enabled"_s, true},
                          {u"routeOnly"_s, true}}},
             {u"tag"_s, u"tun-in"_s}}}},
        {u"log"_s,
         QJsonObject{
             {u"access"_s, u"none"_s}, {u"dnsLog"_s, false}, {u"loglevel"_s, u"warning"_s}}},
        {u"outbounds"_s, allOutbounds},
        {u"routing"_s, QJsonObject{{u"domainStrategy"_s, u"AsIs"_s}, {u"rules"_s, rules}}},
    };
}

// Keeps the order of the keys. An empty list still gives the full template, just without
// placeholders; "{}" appears only when the writer gives nothing.
QString build(const QList<ShareKey>& keys) {
    QJsonArray outbounds;
    for (const ShareKey& key : keys) {
        outbounds.append(QJsonObject{
            {u"protocol"_s, placeholder.toString()},
            {u"settings"_s, QJsonObject{{u"link"_s, key.link}, {u"name"_s, key.name}}},
            {u"tag"_s, key.id},
        });
    }
    // QJsonObject keeps members sorted by name, which is the order written.
    return JsonText::compact(template_(outbounds)).value_or(u"{}"_s);
}

QList<Placeholder> placeholders(const QString& config) {
    const auto root = JsonText::object(config);
    if (!root) return {};
    const QJsonValue outbounds = root->value(u"outbounds");
    if (!outbounds.isArray()) return {};
    const QJsonArray list = outbounds.toArray();
    // One element that is not an object voids the whole list, whereas the loop below merely skips
    // an object that is no usable placeholder.
    for (const QJsonValue& outbound : list)
        if (!outbound.isObject()) return {};

    QList<Placeholder> found;
    for (const QJsonValue& value : list) {
        const QJsonObject outbound = value.toObject();
        const QJsonValue protocol = outbound.value(u"protocol");
        const QJsonValue tag = outbound.value(u"tag");
        const QJsonValue settings = outbound.value(u"settings");
        // Passes over the template's own outbounds, such as "freedom", along with anything else of
        // another protocol.
        if (!protocol.isString() || protocol.toString() != placeholder) continue;
        if (!tag.isString() || !settings.isObject()) continue;
        const QJsonValue link = settings.toObject().value(u"link");
        if (!link.isString()) continue;
        // The name is optional: if missing or not text it becomes empty, and rebuild() then adds
        // no "#" part.
        const QJsonValue name = settings.toObject().value(u"name");
        found.append(
            {tag.toString(), name.isString() ? name.toString() : QString(), link.toString()});
    }
    return found;
}

// Parses the whole configuration on each call; a caller that also needs the entries can call
// placeholders() once instead.
bool hasPlaceholders(const QString& config) {
    return !placeholders(config).isEmpty();
}

// Carries over links and names only: the stored tag is not used, as build() tags each outbound
// with the id of the newly parsed key, and other edits to the old configuration are lost. Links
// that no longer parse are dropped. Nothing is returned when no key remains, which includes text
// that is not a JSON object.
std::optional<QString> rebuild(const QString& config) {
    QList<ShareKey> keys;
    for (const Placeholder& entry : placeholders(config)) {
        // The name goes after "#" escaped as in a share text: joined raw, a
        // name such as "%41" would read back as "A", another name and id, and
        // the pinned entrance would be lost. Every other name reads back the
        // same either way.
        QString text = entry.link;
        if (!entry.name.isEmpty())
            text += u'#' + UrlParts::percentEncoded(entry.name, UrlParts::Allowed::fragment);
        if (auto key = ShareKey::fromParsing(text)) keys.append(std::move(*key));
    }
    if (keys.isEmpty()) return std::nullopt;
    return build(keys);
}

}  // namespace quelt::ForeignConfig
