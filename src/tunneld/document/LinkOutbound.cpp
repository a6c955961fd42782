/*
 * Turns a share link into one outbound of the core's document. The link is parsed first, then its
 * credentials and server become the protocol's settings, and its query items fill a stream object
 * with the transport and the security layer. The assembled outbound goes through CoreSchema last,
 * and what comes back from there is the result. Each step returns an expected value, and the first
 * failure ends the work with a ResolveFailure that names the entrance.
 */
#include "LinkOutbound.h"

#include "CoreKeys.h"
#include "CoreSchema.h"

#include "base/Base64Text.h"
#include "base/UrlParts.h"
#include "links/ShareKey.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vesk::tunnel::LinkOutbound {

using namespace Qt::StringLiterals;
using quelt::ShareKey;
using quelt::UrlParts;

namespace {

using Failed = std::unexpected<ResolveFailure>;

// A link read by ShareKey, in the parts ShareKey split it into.
class Link {
public:
    explicit Link(ShareKey::Parsed parsed) : parsed_(std::move(parsed)) {}

    ShareKey::Kind kind() const { return parsed_.kind; }
    // The name the panel shows the key under.
    const QString& name() const { return parsed_.name; }
    const QString& host() const { return parsed_.host; }
    int port() const { return parsed_.port; }

    // The first value of a query item, empty when absent: a name given twice
    // counts with its first value.
    QString item(QStringView name) const { return parsed_.item(name); }

    // The userinfo as written: user, and ":" with the password part when there
    // is one (a password may itself hold ":" that the splitter cut at).
    QString userinfo() const {
        // A password that is present but empty still adds its ":", so "user:" and "user" stay
        // different. User "abc" with password "d:e" gives "abc:d:e". Nothing is percent-decoded
        // here; callers do that on the joined text.
        QString out = parsed_.url.user.value_or(QString{});
        if (parsed_.url.password) out += u':' + *parsed_.url.password;
        return out;
    }

private:
    ShareKey::Parsed parsed_;
};

// The parser's own reason is not passed on. The failure carries the caller's name, even an empty
// one, since a link that cannot be read has no name to offer.
std::expected<Link, ResolveFailure> readLink(const QString& name, const QString& text) {
    std::expected<ShareKey::Parsed, ShareKey::Failure> parsed = ShareKey::parse(text);
    if (!parsed) return Failed(ResolveFailure(ResolveFailure::Kind::unreadableLink, name));
    return Link(std::move(*parsed));
}

// Splits at commas and drops blank parts. SkipEmptyParts removes only truly empty ones, so a part
// of spaces needs the second test: "h2, ,http/1.1" gives ["h2", "http/1.1"].
QJsonArray commaList(const QString& text) {
    QJsonArray out;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) out.append(trimmed);
    }
    return out;
}

// An absent query item reads as empty, so skipping empty values keeps members the link never set
// out of the document.
void putWhenSet(QJsonObject& object, const QString& key, const QString& value) {
    if (!value.isEmpty()) object.insert(key, value);
}

// What the schema says of the link, said of the key: the link's writer
// wrote a key, not a document.
QString ofKey(QString refusal) {
    // 11 is the length of the phrase tested for, so the two must change together. Only the opening
    // words are swapped; a refusal that starts otherwise is returned as it is.
    if (refusal.startsWith(u"в настройке")) refusal.replace(0, 11, u"в ключе"_s);
    return refusal;
}

// The transport: the core's network name and its settings object. Failures
// name the entrance `name`.
std::expected<void, ResolveFailure> putTransport(QJsonObject& stream, const Link& link,
                                                 const QString& name) {
    // The type and header type are compared in lower case, so "WS" and "ws" are the same; path and
    // host keep their case.
    const QString type = link.item(u"type").toLower();
    const QString path = link.item(u"path");
    const QString host = link.item(u"host");
    const QString headerType = link.item(u"headerType").toLower();

    // A link that names no transport means raw TCP, and "tcp" is the older name for it.
    if (type.isEmpty() || type == u"tcp" || type == u"raw") {
        stream.insert(u"network"_s, u"raw"_s);
        if (headerType == u"http") {
            QJsonObject request;
            // The HTTP header takes lists, so "/a,/b" becomes two paths. The Host header is added
            // only when a name is left after blank parts are dropped.
            if (!path.isEmpty()) request.insert(u"path"_s, commaList(path));
            if (const QJsonArray hosts = commaList(host); !hosts.isEmpty())
                request.insert(u"headers"_s, QJsonObject{{u"Host"_s, hosts}});
            stream.insert(u"rawSettings"_s,
                          QJsonObject{{u"header"_s, QJsonObject{{u"type"_s, u"http"_s},
                                                                {u"request"_s, request}}}});
        } else if (!headerType.isEmpty() && headerType != u"none") {
            // An unknown header type is refused, not ignored, and the detail reads like "raw ·
            // srtp".
            return Failed(
                ResolveFailure(ResolveFailure::Kind::transport, name, u"raw · "_s + headerType));
        }
        return {};
    }
    if (type == u"ws" || type == u"websocket" || type == u"httpupgrade") {
        // WebSocket and HTTP upgrade take the same two members here; only the network name and the
        // settings key differ.
        const bool ws = type != u"httpupgrade";
        QJsonObject settings;
        putWhenSet(settings, u"path"_s, path);
        putWhenSet(settings, u"host"_s, host);
        stream.insert(u"network"_s, ws ? u"ws"_s : u"httpupgrade"_s);
        stream.insert(ws ? u"wsSettings"_s : u"httpupgradeSettings"_s, settings);
        return {};
    }
    if (type == u"grpc" || type == u"gun") {
        QJsonObject settings;
        // Written even when empty, unlike the optional members around it. Of the modes only
        // "multi" changes anything; any other value leaves multiMode out.
        settings.insert(u"serviceName"_s, link.item(u"serviceName"));
        if (link.item(u"mode").toLower() == u"multi") settings.insert(u"multiMode"_s, true);
        putWhenSet(settings, u"authority"_s, link.item(u"authority"));
        stream.insert(u"network"_s, u"grpc"_s);
        stream.insert(u"grpcSettings"_s, settings);
        return {};
    }
    if (type == u"xhttp" || type == u"splithttp") {
        QJsonObject settings;
        putWhenSet(settings, u"path"_s, path);
        putWhenSet(settings, u"host"_s, host);
        putWhenSet(settings, u"mode"_s, link.item(u"mode"));
        if (const QString extra = link.item(u"extra"); !extra.isEmpty()) {
            // Its members are read by the schema with the outbound's own
            // (outbound() below); its names as any document's.
            const QJsonDocument object = QJsonDocument::fromJson(extra.toUtf8());
            // False both for text that is not JSON and for JSON that is not an object, such as a
            // list; the two give the same failure.
            if (!object.isObject())
                return Failed(ResolveFailure(ResolveFailure::Kind::extra, name));
            // The names are checked on the text itself and not on the parsed object, because a
            // QJsonObject holds each name once and a repeated one would no longer show.
            if (std::optional<PrepareFailure> refused =
                    CoreKeys::checkNames(extra.toUtf8(), u"extra"_s))
                return Failed(ResolveFailure(ResolveFailure::Kind::refusedExtra, name,
                                             ofKey(refused->clause())));
            settings.insert(u"extra"_s, object.object());
        }
        stream.insert(u"network"_s, u"xhttp"_s);
        stream.insert(u"xhttpSettings"_s, settings);
        return {};
    }
    if (type == u"kcp" || type == u"mkcp") {
        QJsonObject settings;
        // Any header type given is passed on, "none" included; which ones exist is left to the
        // schema.
        if (!headerType.isEmpty())
            settings.insert(u"header"_s, QJsonObject{{u"type"_s, headerType}});
        putWhenSet(settings, u"seed"_s, link.item(u"seed"));
        stream.insert(u"network"_s, u"kcp"_s);
        stream.insert(u"kcpSettings"_s, settings);
        return {};
    }
    // Reached by any type not handled above; the failure carries it in lower case.
    return Failed(ResolveFailure(ResolveFailure::Kind::transport, name, type));
}

// The security layer. A Trojan link without "security" uses TLS, as Trojan
// always does; an explicit "none" is taken at its word.
std::expected<void, ResolveFailure> putSecurity(QJsonObject& stream, const Link& link,
                                                const QString& name) {
    // Letter case does not matter. Without the item, every kind but Trojan gets "none", which is
    // written out explicitly.
    QString security = link.item(u"security").toLower();
    if (security.isEmpty()) security = link.kind() == ShareKey::Kind::trojan ? u"tls"_s : u"none"_s;

    if (security == u"none") {
        stream.insert(u"security"_s, u"none"_s);
        return {};
    }
    if (security == u"tls") {
        // "allowInsecure" is never carried: the entrance's certificate is
        // always verified.
        QJsonObject settings;
        putWhenSet(settings, u"serverName"_s, link.item(u"sni"));
        // "h2,http/1.1" becomes a list of two; when no protocol is left, the member is omitted
        // instead of being written as an empty list.
        if (const QJsonArray alpn = commaList(link.item(u"alpn")); !alpn.isEmpty())
            settings.insert(u"alpn"_s, alpn);
        putWhenSet(settings, u"fingerprint"_s, link.item(u"fp"));
        stream.insert(u"security"_s, u"tls"_s);
        stream.insert(u"tlsSettings"_s, settings);
        return {};
    }
    if (security == u"reality") {
        QJsonObject settings;
        putWhenSet(settings, u"serverName"_s, link.item(u"sni"));
        putWhenSet(settings, u"fingerprint"_s, link.item(u"fp"));
        putWhenSet(settings, u"publicKey"_s, link.item(u"pbk"));
        putWhenSet(settings, u"shortId"_s, link.item(u"sid"));
        putWhenSet(settings, u"spiderX"_s, link.item(u"spx"));
        stream.insert(u"security"_s, u"reality"_s);
        stream.insert(u"realitySettings"_s, settings);
        return {};
    }
    // Any other layer ends the link: "xtls", for one, is refused by name and never falls back to a
    // plain connection.
    return Failed(ResolveFailure(ResolveFailure::Kind::security, name, security));
}

// No value means the text could not be decoded, which callers report as bad credentials.
std::optional<QString> decoded(const QString& text) {
    return UrlParts::percentDecoded(text);
}

// Method and password of a Shadowsocks link: in clear ("method:password",
// possibly percent-encoded) or Base64.
std::optional<std::pair<QString, QString>> shadowsocksCredentials(const Link& link) {
    // Decoding comes before the search for ":", so a separator written as "%3A" counts as clear
    // text. Base64 has no ":" in its alphabet, so a text without one is taken as encoded.
    std::optional<QString> text = decoded(link.userinfo());
    if (!text) return std::nullopt;
    if (!text->contains(u':')) text = quelt::Base64Text::decode(*text);
    if (!text) return std::nullopt;
    const qsizetype colon = text->indexOf(u':');
    // Splits at the first colon, so a password may hold more of them. "AES-256-GCM:p:w" has its
    // colon at 11 and gives "aes-256-gcm" and "p:w". A missing colon, an empty method or an empty
    // password yields nothing.
    if (colon <= 0 || colon + 1 == text->size()) return std::nullopt;
    return std::pair{text->first(colon).toLower(), text->sliced(colon + 1)};
}

// User and password of a SOCKS link: ShareKey keeps them as unpadded
// URL-safe Base64 of "user:password".
std::optional<std::pair<QString, QString>> socksCredentials(const Link& link) {
    const std::optional<QString> text = decoded(link.userinfo());
    if (!text) return std::nullopt;
    // Base64 is tried first here, the reverse of Shadowsocks. If that fails or shows no ":", the
    // text itself is used, so "user:password" in clear is read too.
    std::optional<QString> plain = quelt::Base64Text::decode(*text);
    if (!plain || !plain->contains(u':')) plain = text;
    const qsizetype colon = plain->indexOf(u':');
    // Both the user and the password must be non-empty.
    if (colon <= 0 || colon + 1 == plain->size()) return std::nullopt;
    return std::pair{plain->first(colon), plain->sliced(colon + 1)};
}

// The part every protocol's entry starts from; callers add the credentials to it.
QJsonObject server(const Link& link) {
    return QJsonObject{{u"address"_s, link.host()}, {u"port"_s, link.port()}};
}

// Builds "settings" in the form each protocol expects: one server, inside "vnext" for VLESS and
// VMess and inside "servers" for the rest. Credentials that are missing or cannot be decoded fail
// here, before any transport is looked at.
std::expected<QJsonObject, ResolveFailure> protocolSettings(const Link& link, const QString& name) {
    const auto credentialsFailure = [&name] {
        return Failed(ResolveFailure(ResolveFailure::Kind::credentials, name));
    };
    switch (link.kind()) {
        case ShareKey::Kind::vless:
        case ShareKey::Kind::vmess: {
            // The whole userinfo is the id, including any part after a ":".
            const std::optional<QString> id = decoded(link.userinfo());
            if (!id || id->isEmpty()) return credentialsFailure();
            QJsonObject user{{u"id"_s, *id}};
            if (link.kind() == ShareKey::Kind::vless) {
                const QString encryption = link.item(u"encryption");
                user.insert(u"encryption"_s, encryption.isEmpty() ? u"none"_s : encryption);
                putWhenSet(user, u"flow"_s, link.item(u"flow"));
            } else {
                // The link's "encryption" item is VMess's cipher, stored as the user's "security".
                // The link's own "security" item is the TLS layer and is read in putSecurity().
                const QString security = link.item(u"encryption");
                user.insert(u"security"_s, security.isEmpty() ? u"auto"_s : security);
            }
            QJsonObject entry = server(link);
            entry.insert(u"users"_s, QJsonArray{user});
            return QJsonObject{{u"vnext"_s, QJsonArray{entry}}};
        }
        case ShareKey::Kind::trojan: {
            // userinfo() joins the parts again, so a Trojan password with ":" in it stays whole.
            const std::optional<QString> password = decoded(link.userinfo());
            if (!password || password->isEmpty()) return credentialsFailure();
            QJsonObject entry = server(link);
            entry.insert(u"password"_s, *password);
            return QJsonObject{{u"servers"_s, QJsonArray{entry}}};
        }
        case ShareKey::Kind::shadowsocks: {
            const auto credentials = shadowsocksCredentials(link);
            if (!credentials) return credentialsFailure();
            QJsonObject entry = server(link);
            entry.insert(u"method"_s, credentials->first);
            entry.insert(u"password"_s, credentials->second);
            return QJsonObject{{u"servers"_s, QJsonArray{entry}}};
        }
        case ShareKey::Kind::socks: {
            QJsonObject entry = server(link);
            // SOCKS is the one kind that may come without credentials, and then "users" is left
            // out. Userinfo that is present but unreadable still fails instead of connecting
            // without a login.
            if (!link.userinfo().isEmpty()) {
                const auto credentials = socksCredentials(link);
                if (!credentials) return credentialsFailure();
                entry.insert(u"users"_s, QJsonArray{QJsonObject{{u"user"_s, credentials->first},
                                                                {u"pass"_s, credentials->second}}});
            }
            return QJsonObject{{u"servers"_s, QJsonArray{entry}}};
        }
    }
    // The switch has no default, so compilers can warn when a new kind is not handled; a kind
    // outside the cases ends here as an unreadable link.
    return Failed(ResolveFailure(ResolveFailure::Kind::unreadableLink, name));
}

// Covers the same kinds as protocolSettings(), and a new kind needs a case in both. The empty name
// at the end never reaches the schema, because outbound() calls protocolSettings() first and stops
// on its failure.
QString protocolName(ShareKey::Kind kind) {
    switch (kind) {
        case ShareKey::Kind::vless:
            return u"vless"_s;
        case ShareKey::Kind::vmess:
            return u"vmess"_s;
        case ShareKey::Kind::trojan:
            return u"trojan"_s;
        case ShareKey::Kind::shadowsocks:
            return u"shadowsocks"_s;
        case ShareKey::Kind::socks:
            return u"socks"_s;
    }
    return {};
}

}  // namespace

std::expected<QJsonObject, ResolveFailure> outbound(const QString& tag, const QString& link,
                                                    const QString& name,
                                                    const LocalAddress::Names& names) {
    std::expected<Link, ResolveFailure> read = readLink(name, link);
    if (!read) return Failed(read.error());
    // The caller's name wins, and the link's own stands in when that is empty. Every later failure
    // uses this one.
    const QString shown = name.isEmpty() ? read->name() : name;

    std::expected<QJsonObject, ResolveFailure> settings = protocolSettings(*read, shown);
    if (!settings) return settings;

    // Filled by both calls below, which write different members, so neither depends on the other.
    // On a failure the half-filled object is simply discarded.
    QJsonObject stream;
    if (auto done = putTransport(stream, *read, shown); !done) return Failed(done.error());
    if (auto done = putSecurity(stream, *read, shown); !done) return Failed(done.error());

    // What the link brought is held to the schema of every outbound.
    std::expected<QJsonObject, QString> written =
        CoreSchema::linkOutbound(QJsonObject{{u"protocol"_s, protocolName(read->kind())},
                                             {u"settings"_s, *settings},
                                             {u"streamSettings"_s, stream},
                                             {u"tag"_s, tag}},
                                 names);
    // A refusal by the schema is reported as refusedExtra whichever part of the link it concerns,
    // with its wording changed to speak of the key.
    if (!written)
        return Failed(
            ResolveFailure(ResolveFailure::Kind::refusedExtra, shown, ofKey(written.error())));
    return std::move(*written);
}

}  // namespace vesk::tunnel::LinkOutbound
