/*
 * Turns one share link into an outbound object for the core. outbound() runs the steps: readLink()
 * parses the text, protocolSettings() builds the server entry with its credentials, and
 * putTransport() and putSecurity() fill one stream object between them. The result then has to
 * pass CoreSchema::outbound() before it is returned. Each step hands back an expected, and the
 * first failure ends the work with a ResolveFailure that carries the tag. Nothing is kept from one
 * call to the next.
 */
#include "LinkOutbound.h"

#include "CoreKeys.h"
#include "CoreSchema.h"

#include "base/Base64Text.h"
#include "base/UrlParts.h"
#include "links/ShareKey.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace vesk::tunnel::LinkOutbound {

using namespace Qt::StringLiterals;
using quelt::ShareKey;
using quelt::UrlParts;

namespace {

using Failed = std::unexpected<ResolveFailure>;

// A link already accepted by ShareKey, split into its parts.
class Link {
public:
    // url_ is declared before items_ and so is ready when the body reads it. A name without a
    // value is stored as empty text, which item() does not tell apart from an absent one.
    Link(ShareKey key, UrlParts url) : key_(std::move(key)), url_(std::move(url)) {
        // Split and decoded once: a name given twice counts with its first value.
        for (UrlParts::QueryItem& item : url_.queryItems())
            if (!items_.contains(item.name))
                items_.insert(std::move(item.name), item.value.value_or(QString{}));
    }

    const ShareKey& key() const { return key_; }

    // The first value of a query item, empty when absent.
    QString item(const QString& name) const { return items_.value(name); }

    // The userinfo as written: user, and ":" with the password part when there
    // is one (a password may itself hold ":" that the splitter cut at).
    QString userinfo() const {
        // Callers put the result through decoded() themselves. A password that is present but
        // empty leaves the colon standing, as in "user:", and shadowsocksCredentials() then
        // refuses it because nothing follows the colon.
        QString out = url_.user.value_or(QString{});
        if (url_.password) out += u':' + *url_.password;
        return out;
    }

private:
    ShareKey key_;
    UrlParts url_;
    // Looked up by exact name, case included.
    QHash<QString, QString> items_;
};

std::expected<Link, ResolveFailure> readLink(const QString& tag, const QString& text) {
    std::expected<ShareKey, ShareKey::Failure> key = ShareKey::fromParsing(text);
    if (!key) return Failed(ResolveFailure(ResolveFailure::Kind::unreadableLink, tag));
    // ShareKey reads a link with spaces by escaping them; so does this.
    std::optional<UrlParts> url = UrlParts::parse(key->link);
    // Tried only after the text as it stands has failed, so a link that parses is split unaltered.
    // The replacement works on a copy, and the key keeps its own text.
    if (!url) url = UrlParts::parse(QString(key->link).replace(u' ', u"%20"_s));
    if (!url) return Failed(ResolveFailure(ResolveFailure::Kind::unreadableLink, tag));
    return Link(std::move(*key), std::move(*url));
}

// Blank parts are dropped and the rest trimmed: "h2, http/1.1,," gives ["h2", "http/1.1"]. Text
// with nothing in it gives an empty array, which callers test for so as to leave the key out.
QJsonArray commaList(const QString& text) {
    QJsonArray out;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) out.append(trimmed);
    }
    return out;
}

// Leaves the key out altogether for an empty value, so that an item the link lacks does not show
// up as an empty setting.
void putWhenSet(QJsonObject& object, const QString& key, const QString& value) {
    if (!value.isEmpty()) object.insert(key, value);
}

// The transport: the core's network name and its settings object.
std::expected<void, ResolveFailure> putTransport(QJsonObject& stream, const Link& link,
                                                 const QString& tag) {
    // Type and headerType are compared in lower case, while path and host go on with the case the
    // link gave them.
    const QString type = link.item(u"type"_s).toLower();
    const QString path = link.item(u"path"_s);
    const QString host = link.item(u"host"_s);
    const QString headerType = link.item(u"headerType"_s).toLower();

    // A link that names no type is a raw one. Without a header, or with "none", only the network
    // is written and rawSettings is left out.
    if (type.isEmpty() || type == u"tcp" || type == u"raw") {
        stream.insert(u"network"_s, u"raw"_s);
        if (headerType == u"http") {
            QJsonObject request;
            // The path is a list here, so "/a,/b" becomes two paths; the other transports below
            // take it as one text. With neither path nor host the request stays an empty object.
            if (!path.isEmpty()) request.insert(u"path"_s, commaList(path));
            if (const QJsonArray hosts = commaList(host); !hosts.isEmpty())
                request.insert(u"headers"_s, QJsonObject{{u"Host"_s, hosts}});
            stream.insert(u"rawSettings"_s,
                          QJsonObject{{u"header"_s, QJsonObject{{u"type"_s, u"http"_s},
                                                                {u"request"_s, request}}}});
        } else if (!headerType.isEmpty() && headerType != u"none") {
            // A header other than http fails the link instead of being dropped, since a connection
            // without it would not be the one the link describes.
            return Failed(
                ResolveFailure(ResolveFailure::Kind::transport, tag, u"raw · "_s + headerType));
        }
        return {};
    }
    if (type == u"ws" || type == u"websocket" || type == u"httpupgrade") {
        // "websocket" is written under the name "ws". Both transports take the same two members
        // and differ only in the names of the network and of the settings object.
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
        // Written even when empty, unlike the optional members around it.
        settings.insert(u"serviceName"_s, link.item(u"serviceName"_s));
        // Other modes add nothing, so multiMode is then absent, not false.
        if (link.item(u"mode"_s).toLower() == u"multi") settings.insert(u"multiMode"_s, true);
        putWhenSet(settings, u"authority"_s, link.item(u"authority"_s));
        stream.insert(u"network"_s, u"grpc"_s);
        stream.insert(u"grpcSettings"_s, settings);
        return {};
    }
    if (type == u"xhttp" || type == u"splithttp") {
        QJsonObject settings;
        putWhenSet(settings, u"path"_s, path);
        putWhenSet(settings, u"host"_s, host);
        putWhenSet(settings, u"mode"_s, link.item(u"mode"_s));
        if (const QString extra = link.item(u"extra"_s); !extra.isEmpty()) {
            // Its members are read by the schema with the outbound's own
            // (outbound() below); its names as any document's.
            const QJsonDocument object = QJsonDocument::fromJson(extra.toUtf8());
            // Broken JSON and JSON that is not an object, such as an array, both end here.
            if (!object.isObject()) return Failed(ResolveFailure(ResolveFailure::Kind::extra, tag));
            // Works on the text and not on the parsed object, because a QJsonObject holds a name
            // once and a repeated one could no longer be seen there.
            if (std::optional<PrepareFailure> refused = CoreKeys::checkNames(extra.toUtf8()))
                return Failed(ResolveFailure(ResolveFailure::Kind::refusedExtra, tag,
                                             refused->errorDescription()));
            settings.insert(u"extra"_s, object.object());
        }
        stream.insert(u"network"_s, u"xhttp"_s);
        stream.insert(u"xhttpSettings"_s, settings);
        return {};
    }
    if (type == u"kcp" || type == u"mkcp") {
        QJsonObject settings;
        // Unlike the raw branch, this one accepts any header type; the list of known ones is in
        // kcpSettings() of the schema, which outbound() applies at the end.
        if (!headerType.isEmpty())
            settings.insert(u"header"_s, QJsonObject{{u"type"_s, headerType}});
        putWhenSet(settings, u"seed"_s, link.item(u"seed"_s));
        stream.insert(u"network"_s, u"kcp"_s);
        stream.insert(u"kcpSettings"_s, settings);
        return {};
    }
    // The type goes into the failure in lower case, not as the link wrote it.
    return Failed(ResolveFailure(ResolveFailure::Kind::transport, tag, type));
}

// The security layer. A Trojan link without "security" uses TLS, as Trojan
// always does; an explicit "none" is taken at its word.
std::expected<void, ResolveFailure> putSecurity(QJsonObject& stream, const Link& link,
                                                const QString& tag) {
    QString security = link.item(u"security"_s).toLower();
    if (security.isEmpty())
        security = link.key().kind == ShareKey::Kind::trojan ? u"tls"_s : u"none"_s;

    if (security == u"none") {
        stream.insert(u"security"_s, u"none"_s);
        return {};
    }
    if (security == u"tls") {
        // "allowInsecure" is never carried: the entrance's certificate is
        // always verified.
        QJsonObject settings;
        putWhenSet(settings, u"serverName"_s, link.item(u"sni"_s));
        // "h2,http/1.1" becomes a list of two; without any entry the key is left out.
        if (const QJsonArray alpn = commaList(link.item(u"alpn"_s)); !alpn.isEmpty())
            settings.insert(u"alpn"_s, alpn);
        putWhenSet(settings, u"fingerprint"_s, link.item(u"fp"_s));
        stream.insert(u"security"_s, u"tls"_s);
        stream.insert(u"tlsSettings"_s, settings);
        return {};
    }
    // As with tls, no default is filled in here: an item the link lacks leaves its key out.
    if (security == u"reality") {
        QJsonObject settings;
        putWhenSet(settings, u"serverName"_s, link.item(u"sni"_s));
        putWhenSet(settings, u"fingerprint"_s, link.item(u"fp"_s));
        putWhenSet(settings, u"publicKey"_s, link.item(u"pbk"_s));
        putWhenSet(settings, u"shortId"_s, link.item(u"sid"_s));
        putWhenSet(settings, u"spiderX"_s, link.item(u"spx"_s));
        stream.insert(u"security"_s, u"reality"_s);
        stream.insert(u"realitySettings"_s, settings);
        return {};
    }
    return Failed(ResolveFailure(ResolveFailure::Kind::security, tag, security));
}

// Callers take nullopt for unusable credentials and fail the link.
std::optional<QString> decoded(const QString& text) {
    return UrlParts::percentDecoded(text);
}

// Method and password of a Shadowsocks link: in clear ("method:password",
// possibly percent-encoded) or Base64.
std::optional<std::pair<QString, QString>> shadowsocksCredentials(const Link& link) {
    std::optional<QString> text = decoded(link.userinfo());
    if (!text) return std::nullopt;
    // A colon is not a Base64 character, so its presence marks the clear form. "a:b" is used as it
    // is, while "YTpi" is decoded to "a:b". Percent-decoding has to come first, or "a%3Ab" would
    // be taken for Base64.
    if (!text->contains(u':')) text = quelt::Base64Text::decode(*text);
    if (!text) return std::nullopt;
    const qsizetype colon = text->indexOf(u':');
    // Covers three cases: no colon (-1), an empty method (0) and an empty password, where the
    // colon is the last character.
    if (colon <= 0 || colon + 1 == text->size()) return std::nullopt;
    // The split is at the first colon, so a password may hold more of them: "AES-128-GCM:p:w"
    // gives "aes-128-gcm" and "p:w". Only the method is lowered.
    return std::pair{text->first(colon).toLower(), text->sliced(colon + 1)};
}

// User and password of a SOCKS link: ShareKey keeps them as unpadded
// URL-safe Base64 of "user:password".
std::optional<std::pair<QString, QString>> socksCredentials(const Link& link) {
    const std::optional<QString> text = decoded(link.userinfo());
    if (!text) return std::nullopt;
    std::optional<QString> plain = quelt::Base64Text::decode(*text);
    // Base64 is tried first here, and the text itself is the fallback: if decoding fails or yields
    // no colon, it was not an encoded pair. Either way the checks below see one "user:password"
    // text.
    if (!plain || !plain->contains(u':')) plain = text;
    const qsizetype colon = plain->indexOf(u':');
    if (colon <= 0 || colon + 1 == plain->size()) return std::nullopt;
    return std::pair{plain->first(colon), plain->sliced(colon + 1)};
}

// Returns a fresh object, which protocolSettings() completes with the credentials of its protocol.
QJsonObject server(const Link& link) {
    return QJsonObject{{u"address"_s, link.key().host}, {u"port"_s, link.key().port}};
}

// VLESS and VMess put their server under "vnext" with a list of users; the other kinds put theirs
// under "servers". Each list holds a single entry, as a link names one server.
std::expected<QJsonObject, ResolveFailure> protocolSettings(const Link& link, const QString& tag) {
    const auto credentialsFailure = [&tag] {
        return Failed(ResolveFailure(ResolveFailure::Kind::credentials, tag));
    };
    switch (link.key().kind) {
        case ShareKey::Kind::vless:
        case ShareKey::Kind::vmess: {
            const std::optional<QString> id = decoded(link.userinfo());
            // Only an id that is empty or cannot be decoded is refused at this point; its form is
            // not looked at.
            if (!id || id->isEmpty()) return credentialsFailure();
            QJsonObject user{{u"id"_s, *id}};
            if (link.key().kind == ShareKey::Kind::vless) {
                const QString encryption = link.item(u"encryption"_s);
                user.insert(u"encryption"_s, encryption.isEmpty() ? u"none"_s : encryption);
                putWhenSet(user, u"flow"_s, link.item(u"flow"_s));
            } else {
                // The same query item as for VLESS, but written as the user's "security" and with
                // "auto" as its default. The link's own "security" item is a different thing, the
                // layer putSecurity() reads.
                const QString security = link.item(u"encryption"_s);
                user.insert(u"security"_s, security.isEmpty() ? u"auto"_s : security);
            }
            QJsonObject entry = server(link);
            entry.insert(u"users"_s, QJsonArray{user});
            return QJsonObject{{u"vnext"_s, QJsonArray{entry}}};
        }
        case ShareKey::Kind::trojan: {
            // The whole userinfo is the password, so in "a:b" the colon belongs to it.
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
            // SOCKS is the one kind that may come without credentials; "users" is then left out.
            // Userinfo that is present but does not yield a pair still fails the link.
            if (!link.userinfo().isEmpty()) {
                const auto credentials = socksCredentials(link);
                if (!credentials) return credentialsFailure();
                entry.insert(u"users"_s, QJsonArray{QJsonObject{{u"user"_s, credentials->first},
                                                                {u"pass"_s, credentials->second}}});
            }
            return QJsonObject{{u"servers"_s, QJsonArray{entry}}};
        }
    }
    // Reached only with a kind that none of the cases names. Without a default branch, compilers
    // can warn when a new kind is not handled.
    return Failed(ResolveFailure(ResolveFailure::Kind::unreadableLink, tag));
}

// Must name the same kinds as protocolSettings(), whose settings it labels. outbound() calls that
// function first and stops on its failure, so the empty name is not used there.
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

std::expected<QJsonObject, ResolveFailure> outbound(const QString& tag, const QString& link) {
    std::expected<Link, ResolveFailure> read = readLink(tag, link);
    if (!read) return Failed(read.error());

    // Comes before the transport, so a link with faults in both is reported for its credentials.
    std::expected<QJsonObject, ResolveFailure> settings = protocolSettings(*read, tag);
    if (!settings) return settings;

    // Filled by two functions that write different keys: the network and its settings, then the
    // security and its own. Their order decides only which failure is reported first.
    QJsonObject stream;
    if (auto done = putTransport(stream, *read, tag); !done) return Failed(done.error());
    if (auto done = putSecurity(stream, *read, tag); !done) return Failed(done.error());

    // What the link brought is held to the schema of every outbound.
    std::expected<QJsonObject, QString> written =
        CoreSchema::outbound(QJsonObject{{u"protocol"_s, protocolName(read->key().kind)},
                                         {u"settings"_s, *settings},
                                         {u"streamSettings"_s, stream},
                                         {u"tag"_s, tag}});
    // The schema's own text goes along in the failure, since the kind alone does not say which
    // member was refused.
    if (!written)
        return Failed(ResolveFailure(ResolveFailure::Kind::refusedExtra, tag, written.error()));
    return std::move(*written);
}

}  // namespace vesk::tunnel::LinkOutbound
