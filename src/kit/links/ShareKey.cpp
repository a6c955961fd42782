/*
 * Reads a share link into a ShareKey and writes one back as text. fromParsing calls parse, which
 * maps the scheme to a kind, cuts off the name at "#", rewrites the variant forms of socks, ss and
 * vmess links into one URL form, and only then checks host, port, user and options on the split
 * URL. The first check that fails ends the reading with a Failure. The key keeps the rewritten
 * link without its name; shareText joins the two again.
 */
#include "links/ShareKey.h"

#include "base/Base64Text.h"
#include "base/Localized.h"
#include "base/Numbers.h"
#include "base/TextKit.h"
#include "base/UrlParts.h"
#include "base/Utf8Sha256.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace quelt {

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView separator = u" · ";

// "Kind · what", the payload of a refusal.
QString joined(const QString& kind, const QString& what) {
    QString out = kind;
    out += separator;
    out += what;
    return out;
}

// The URL-safe alphabet of RFC 4648 without padding.
QString urlSafeBase64(const QString& text) {
    return QString::fromLatin1(
        text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Text whose percent escapes do not decode is kept as it stands, so a bad escape in a name does
// not cost the user the key.
QString decodedOrAsWritten(QStringView text) {
    // One copy of the text at most, whichever it is: a name may run to
    // megabytes.
    if (std::optional<QString> decoded = UrlParts::percentDecoded(text)) return std::move(*decoded);
    return text.toString();
}

// The fields of a VMess JSON body: texts without surrounding blanks, numbers
// as their decimal text, anything else empty.
QString vmessField(const QJsonObject& body, QStringView key) {
    const QJsonValue value = body.value(key);
    if (value.isString()) return TextKit::trimBlanks(value.toString());
    if (value.isDouble()) {
        const double x = value.toDouble();
        // Below 2^53 a double holds each whole number exactly and the cast to qint64 cannot
        // overflow: a port given as 443.0 becomes "443". Fractions and larger numbers take the
        // other path.
        if (std::trunc(x) == x && std::fabs(x) < 9007199254740992.0)
            return Numbers::integer(static_cast<qint64>(x));
        return Numbers::shortest(x);
    }
    return {};
}

// SHA-256 of the parts' UTF-8 joined by "|", the parts added one by one,
// never copied into one text: a name may run to megabytes.
QByteArray identityDigest(std::initializer_list<QStringView> parts) {
    Utf8Sha256 digest;
    bool first = true;
    for (const QStringView part : parts) {
        // The separator keeps neighbouring parts apart: "ab" and "c" give another digest than "a"
        // and "bc".
        if (!first) digest.add(u"|");
        first = false;
        digest.add(part);
    }
    return digest.result();
}

// Names and values are both escaped, so a "&" or "=" inside a path cannot start a new parameter
// when parse splits the link again.
QString queryText(const QList<std::pair<QString, QString>>& items) {
    QString out;
    for (const auto& [name, value] : items) {
        if (!out.isEmpty()) out += u'&';
        out += UrlParts::percentEncoded(name, UrlParts::Allowed::queryValue);
        out += u'=';
        out += UrlParts::percentEncoded(value, UrlParts::Allowed::queryValue);
    }
    return out;
}

}  // namespace

QString ShareKey::Failure::errorDescription() const {
    switch (kind_) {
        case Kind::unsupported:
            return tr("Ключи вида %@ приложение пока не понимает.", payload_);
        case Kind::notAKey:
            return tr("Это не похоже на ключ.");
        case Kind::incomplete:
            return tr("В ключе не хватает сервера, порта или пароля.");
        case Kind::plugin:
            return tr("Ключи Shadowsocks с плагином приложение не понимает.");
    }
    return {};
}

QString ShareKey::scheme(Kind kind) {
    return kind == Kind::shadowsocks ? QStringLiteral("ss") : rawValue(kind);
}

QString ShareKey::displayName(Kind kind) {
    switch (kind) {
        case Kind::vless:
            return QStringLiteral("VLESS");
        case Kind::vmess:
            return QStringLiteral("VMess");
        case Kind::trojan:
            return QStringLiteral("Trojan");
        case Kind::shadowsocks:
            return QStringLiteral("Shadowsocks");
        case Kind::socks:
            return QStringLiteral("SOCKS");
    }
    return {};
}

// These schemes are told apart from nonsense so that parse can name the scheme in its refusal,
// where any other unknown one is just not a key. An entry must be lower case, as parse lowers the
// scheme before the lookup.
const QSet<QString>& ShareKey::knownButUnsupported() {
    static const QSet<QString> schemes{
        u"hysteria2"_s, u"hy2"_s,         u"hysteria"_s, u"tuic"_s,    u"wireguard"_s, u"wg"_s,
        u"anytls"_s,    u"naive+https"_s, u"ssr"_s,      u"juicity"_s, u"mieru"_s};
    return schemes;
}

// Looked up by vmessLink for the JSON body and by parse for the "type" of each link, with the
// network lower-cased in both.
const QSet<QString>& ShareKey::removedTransports() {
    static const QSet<QString> transports{u"h2"_s, u"http"_s, u"quic"_s};
    return transports;
}

const QSet<QString>& ShareKey::ciphers() {
    static const QSet<QString> methods{u"aes-128-gcm"_s,
                                       u"aes-256-gcm"_s,
                                       u"chacha20-poly1305"_s,
                                       u"chacha20-ietf-poly1305"_s,
                                       u"xchacha20-poly1305"_s,
                                       u"xchacha20-ietf-poly1305"_s,
                                       u"2022-blake3-aes-128-gcm"_s,
                                       u"2022-blake3-aes-256-gcm"_s,
                                       u"2022-blake3-chacha20-poly1305"_s,
                                       u"none"_s,
                                       u"plain"_s};
    return methods;
}

std::optional<ShareKey::Kind> ShareKey::kindOf(QStringView lowerScheme) {
    if (lowerScheme == u"vless") return Kind::vless;
    if (lowerScheme == u"vmess") return Kind::vmess;
    if (lowerScheme == u"trojan") return Kind::trojan;
    if (lowerScheme == u"ss") return Kind::shadowsocks;
    if (lowerScheme == u"socks" || lowerScheme == u"socks5") return Kind::socks;
    return std::nullopt;
}

// Takes decoded "method:password" text. It is cut at the first colon, so the password may hold
// more of them. The method is judged before the password: an unknown method with an empty password
// is reported as unsupported, not as incomplete, while "none:" is incomplete because even that
// method needs something after the colon.
std::expected<void, ShareKey::Failure> ShareKey::checkCipher(QStringView credentials) {
    const qsizetype colon = credentials.indexOf(u':');
    if (colon < 0) return std::unexpected(Failure::incomplete());
    const QString method = credentials.first(colon).toString().toLower();
    if (!ciphers().contains(method))
        return std::unexpected(Failure::unsupported(joined(u"Shadowsocks"_s, method)));
    if (colon + 1 == credentials.size()) return std::unexpected(Failure::incomplete());
    return {};
}

namespace {

// "host:port" and nothing else, read by the same splitter as every link: no
// user part, path, query or fragment, a host and port digits both written.
bool isHostAndPort(const QString& server) {
    // The leading "//" makes the splitter read the text as the authority of a URL without a
    // scheme; otherwise "h:8388" could be taken for a scheme and a path.
    const std::optional<UrlParts> parts = UrlParts::parse(u"//"_s + server);
    return parts && !parts->user && parts->host && !parts->host->isEmpty() && parts->port &&
           !parts->port->isEmpty() && parts->path.isEmpty() && !parts->query && !parts->fragment;
}

}  // namespace

std::expected<QString, ShareKey::Failure> ShareKey::shadowsocksLink(const QString& link) {
    const QStringView rest = QStringView(link).sliced(5);
    const qsizetype question = rest.indexOf(u'?');
    const QStringView main = question < 0 ? rest : rest.first(question);

    // The last "@" is the one before the server, as an unescaped password may hold others.
    if (const qsizetype at = main.lastIndexOf(u'@'); at >= 0) {
        const QString userinfo = decodedOrAsWritten(main.first(at));
        // A colon is not in the Base64 alphabet, so its presence tells plain credentials from
        // encoded ones.
        if (userinfo.contains(u':')) {
            if (auto checked = checkCipher(userinfo); !checked)
                return std::unexpected(checked.error());
        } else {
            const auto credentials = Base64Text::decode(userinfo);
            if (!credentials) return std::unexpected(Failure::incomplete());
            if (auto checked = checkCipher(*credentials); !checked)
                return std::unexpected(checked.error());
        }
        return link;
    }

    // The older form: everything, server included, is one Base64 block.
    const auto decoded =
        Base64Text::decode(decodedOrAsWritten(TextKit::trimCharacters(main, u"/")));
    if (!decoded) return std::unexpected(Failure::incomplete());
    // For a block holding "aes-256-gcm:pw@h:8388" the last "@" gives the credentials
    // "aes-256-gcm:pw" and the server "h:8388"; an "@" in the password stays with the credentials.
    const qsizetype at = decoded->lastIndexOf(u'@');
    if (at < 0) return std::unexpected(Failure::incomplete());
    const QString credentials = decoded->first(at);
    if (auto checked = checkCipher(credentials); !checked) return std::unexpected(checked.error());
    // The decoded server part goes into the rebuilt link as it is, so it must
    // be a host and a port and nothing else: a "#", "?" or "/" hidden in the
    // block would become the link's name, query or path.
    const QString server = decoded->sliced(at + 1);
    if (!isHostAndPort(server)) return std::unexpected(Failure::incomplete());
    QString rewritten = u"ss://"_s + urlSafeBase64(credentials) + u'@' + server;
    // The query stood outside the block and is put back, so that parse still sees a "plugin"
    // parameter and can refuse it.
    if (question >= 0) rewritten += rest.sliced(question).toString();
    return rewritten;
}

QString ShareKey::socksLink(const QString& link) {
    const QStringView rest = QStringView(link).sliced(8);
    const qsizetype question = rest.indexOf(u'?');
    const QStringView main = question < 0 ? rest : rest.first(question);
    const qsizetype at = main.lastIndexOf(u'@');
    if (at < 0) return link;
    const QString userinfo = decodedOrAsWritten(main.first(at));
    if (!userinfo.contains(u':')) return link;
    // The slice starts at the "@" itself, so server and query follow the new user part untouched.
    return u"socks://"_s + urlSafeBase64(userinfo) + rest.sliced(at).toString();
}

// Turns the JSON body of a VMess link into a URL whose query uses the parameter names that parse
// reads from the other kinds, so that the checks after it serve both. The fields come through
// vmessField, so a port may be a number or a text.
std::expected<ShareKey::VmessLink, ShareKey::Failure> ShareKey::vmessLink(const QJsonObject& body) {
    const auto field = [&body](QStringView key) { return vmessField(body, key); };
    const QString address = field(u"add");
    const QString portText = field(u"port");
    const QString user = field(u"id");
    if (address.isEmpty() || portText.isEmpty() || user.isEmpty())
        return std::unexpected(Failure::incomplete());

    QString network = field(u"net").toLower();
    if (network.isEmpty()) network = u"tcp"_s;
    if (removedTransports().contains(network))
        return std::unexpected(Failure::unsupported(joined(u"VMess"_s, network)));

    QList<std::pair<QString, QString>> items;
    const auto add = [&items](const QString& name, const QString& value) {
        items.append({name, value});
    };
    const auto addWhenSet = [&](const QString& name, const QString& value) {
        if (!value.isEmpty()) add(name, value);
    };
    add(u"type"_s, network);
    const QString encryption = field(u"scy");
    add(u"encryption"_s, encryption.isEmpty() ? u"auto"_s : encryption);
    const QString tls = field(u"tls").toLower();
    // Anything but "tls" and "reality", an absent field included, is written as "none".
    add(u"security"_s, tls == u"tls" ? u"tls"_s : tls == u"reality" ? u"reality"_s : u"none"_s);
    const QString headerType = field(u"type").toLower();
    const QString path = field(u"path");
    const QString hostHeader = field(u"host");
    // Over plain TCP the path and host belong to the HTTP header disguise, so without it they are
    // dropped.
    if (network == u"tcp" || network == u"raw") {
        if (headerType == u"http") {
            add(u"headerType"_s, u"http"_s);
            addWhenSet(u"path"_s, path);
            addWhenSet(u"host"_s, hostHeader);
        }
    } else if (network == u"grpc" || network == u"gun") {
        // gRPC has no path of its own: the body's "path" carries the service name and its "type"
        // the mode. The service name is written even when empty.
        add(u"serviceName"_s, path);
        if (headerType == u"multi") add(u"mode"_s, u"multi"_s);
        addWhenSet(u"authority"_s, hostHeader);
    } else if (network == u"kcp" || network == u"mkcp") {
        addWhenSet(u"headerType"_s, headerType);
        // mKCP keeps its seed in "path"; a server with a seed refuses a
        // client without it.
        addWhenSet(u"seed"_s, path);
    } else {
        addWhenSet(u"path"_s, path);
        addWhenSet(u"host"_s, hostHeader);
    }
    // These fields have the same name in the body and in the query, so they are copied as they
    // are.
    for (const QString& name : {u"sni"_s, u"alpn"_s, u"fp"_s, u"pbk"_s, u"sid"_s})
        addWhenSet(name, field(name));

    // A port that does not read, or that no server can have, is missing.
    const auto port = Numbers::parseInt64(portText);
    if (!port || *port < 0 || *port > 65535) return std::unexpected(Failure::incomplete());

    // An IPv6 address goes in brackets; any other host is escaped where the
    // URL grammar needs it.
    QString host = address;
    while (host.startsWith(u'[')) host.remove(0, 1);
    while (host.endsWith(u']')) host.chop(1);
    // The brackets were stripped first so that an address already written with them does not get a
    // second pair. A colon is what marks an IPv6 address here.
    host = host.contains(u':') ? u"["_s + host + u"]"_s
                               : UrlParts::percentEncoded(host, UrlParts::Allowed::host);

    const QString link = u"vmess://"_s + UrlParts::percentEncoded(user, UrlParts::Allowed::user) +
                         u'@' + host + u':' + Numbers::integer(*port) + u'?' + queryText(items);
    if (!UrlParts::parse(link)) return std::unexpected(Failure::incomplete());
    // The link has no fragment; the name travels beside it and parse decides whether to use it.
    return VmessLink{link, field(u"ps")};
}

// Expects network and security in lower case. VLESS with "ws" and "reality" gives "VLESS · WS ·
// REALITY"; a network not listed, plain TCP included, adds nothing.
QString ShareKey::detailKind(Kind kind, QStringView network, QStringView security) {
    QString out = displayName(kind);
    const auto append = [&out](QStringView part) {
        out += separator;
        out += part;
    };
    if (network == u"ws" || network == u"websocket")
        append(u"WS");
    else if (network == u"grpc" || network == u"gun")
        append(u"gRPC");
    else if (network == u"xhttp" || network == u"splithttp")
        append(u"XHTTP");
    else if (network == u"httpupgrade")
        append(u"HTTPUpgrade");
    else if (network == u"kcp" || network == u"mkcp")
        append(u"mKCP");

    if (security == u"reality")
        append(u"REALITY");
    else if (security == u"tls" || kind == Kind::trojan)
        append(u"TLS");
    return out;
}

// The steps depend on their order: the name goes first, the rewriting works on the link without
// it, and the checks read the rewritten link, so they hold for the older forms too.
std::expected<ShareKey::Parsed, ShareKey::Failure> ShareKey::parse(QStringView text) {
    // Views until a text is kept: a name may run to megabytes.
    const QStringView trimmed = TextKit::whitespaceAndNewlinesTrimmed(text);
    const qsizetype schemeEnd = trimmed.indexOf(u"://");
    if (schemeEnd < 0) return std::unexpected(Failure::notAKey());
    const QString writtenScheme = trimmed.first(schemeEnd).toString().toLower();
    const auto kind = kindOf(writtenScheme);
    if (!kind) {
        if (knownButUnsupported().contains(writtenScheme))
            return std::unexpected(Failure::unsupported(writtenScheme));
        return std::unexpected(Failure::notAKey());
    }

    QStringView rest = trimmed.sliced(schemeEnd);
    QString name;
    // Cut at the first "#" before anything else is split, so that an "@" or "?" in the name cannot
    // be mistaken for part of the server or the query.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        const QString decoded = decodedOrAsWritten(rest.sliced(hash + 1));
        const QStringView kept = TextKit::whitespaceAndNewlinesTrimmed(decoded);
        // Equal sizes mean nothing was trimmed; the text is then shared by Qt's implicit sharing
        // and not copied.
        name = kept.size() == decoded.size() ? decoded : kept.toString();
        rest = rest.first(hash);
    }
    QString link = scheme(*kind);
    link += rest;

    switch (*kind) {
        case Kind::vless:
        case Kind::trojan:
            break;
        case Kind::socks:
            link = socksLink(link);
            break;
        case Kind::shadowsocks: {
            auto normalised = shadowsocksLink(link);
            if (!normalised) return std::unexpected(normalised.error());
            link = std::move(*normalised);
            break;
        }
        case Kind::vmess: {
            const QStringView body = QStringView(link).sliced(8);
            // Base64 has no "@", so such a link is already in URL form. This and the two exits
            // below leave the link as it stands for the general checks to judge.
            if (body.contains(u'@')) break;
            const auto decoded = Base64Text::decode(body);
            if (!decoded) break;
            const QJsonDocument json = QJsonDocument::fromJson(decoded->toUtf8());
            if (!json.isObject()) break;
            auto built = vmessLink(json.object());
            if (!built) return std::unexpected(built.error());
            link = std::move(built->link);
            // A name written after "#" wins over the one in the body.
            if (name.isEmpty()) name = std::move(built->name);
            break;
        }
    }

    auto parts = UrlParts::parse(link);
    // A link with bare spaces gets a second reading with them escaped, but only after the first
    // has failed.
    if (!parts && link.contains(u' '))
        parts = UrlParts::parse(QString(link).replace(u' ', u"%20"_s));
    if (!parts) return std::unexpected(Failure::notAKey());

    // The brackets of an IPv6 address are dropped, so the stored host is the bare address.
    const QString host =
        TextKit::trimCharacters(parts->host ? decodedOrAsWritten(*parts->host) : QString(), u"[]");
    if (host.isEmpty()) return std::unexpected(Failure::incomplete());

    const auto port = parts->portNumber();
    if (!port || *port < 1 || *port > 65535) return std::unexpected(Failure::incomplete());

    Parsed parsed{*kind, std::move(name), host, *port, std::move(link), std::move(*parts), {}};
    // The items are read from parsed.url because the parts were moved into it the line before.
    // Each item() call below depends on this step.
    parsed.items = parsed.url.queryItems();

    // SOCKS is left out because it works without a login, and Shadowsocks because shadowsocksLink
    // has already checked its credentials.
    if ((*kind == Kind::vless || *kind == Kind::vmess || *kind == Kind::trojan) &&
        parsed.url.user.value_or(QString()).isEmpty())
        return std::unexpected(Failure::incomplete());
    if (*kind == Kind::shadowsocks && !parsed.item(u"plugin").isEmpty())
        return std::unexpected(Failure::plugin());

    const QString network = parsed.item(u"type").toLower();
    if (removedTransports().contains(network))
        return std::unexpected(Failure::unsupported(joined(displayName(*kind), network)));
    // Covers links built from a VMess body as well, since vmessLink copies "pbk" into the query.
    if (parsed.item(u"security").toLower() == u"reality" && parsed.item(u"pbk").isEmpty())
        return std::unexpected(Failure::incomplete());

    // A key without a name is called by its server, such as "h:443". fromParsing takes this name
    // into the identity digest like a written one.
    if (parsed.name.isEmpty()) parsed.name = host + u':' + Numbers::integer(*port);
    return parsed;
}

// The first item of that name wins, and an absent one reads the same as one without a value:
// empty.
QString ShareKey::Parsed::item(QStringView itemName) const {
    for (const UrlParts::QueryItem& item : items)
        if (item.name == itemName) return item.value.value_or(QString());
    return {};
}

// Either spelling is enough, with "1" or "true" in any case; other values, such as "yes", do not
// count.
bool ShareKey::Parsed::asksToSkipCertificateCheck() const {
    for (QStringView name : {u"allowInsecure", u"insecure"}) {
        const QString value = item(name).trimmed();
        if (value == u"1" || value.compare(u"true", Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

std::expected<ShareKey, ShareKey::Failure> ShareKey::fromParsing(QStringView text) {
    std::expected<Parsed, Failure> parsed = parse(text);
    if (!parsed) return std::unexpected(parsed.error());

    // A reference into the parsed link, used again in the return below, so parsed->host must not
    // be moved from before then.
    const QString& host = parsed->host;
    const QString user = parsed->url.user.value_or(QString());
    // Kind, host, port, user and name make the identity. Renaming a key therefore gives it another
    // id, while links that differ only in their query share one. The list holds views of
    // temporaries, which live just until this statement ends.
    const QByteArray digest = identityDigest(
        {rawValue(parsed->kind), host, Numbers::integer(parsed->port), user, parsed->name});
    // Six bytes of the digest make twelve hex digits, so an id is "k-" and twelve characters.
    const QString id = u"k-"_s + QString::fromLatin1(digest.first(6).toHex());
    const QString detail = detailKind(parsed->kind, parsed->item(u"type").toLower(),
                                      parsed->item(u"security").toLower());
    return ShareKey{id,           parsed->kind, std::move(parsed->name), host,
                    parsed->port, detail,       std::move(parsed->link)};
}

// The stored link carries no fragment, so the only "#" added is the one parse cuts at. The name is
// escaped for the fragment and parse decodes it again; a name that was made from host and port is
// written out too.
QString ShareKey::shareText() const {
    return link + u'#' + UrlParts::percentEncoded(name, UrlParts::Allowed::fragment);
}

}  // namespace quelt
