#include "CoreKeys.h"

#include "base/JsonText.h"
#include "core/XrayFailure.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <cctype>
#include <string_view>

namespace vesk::tunnel::CoreKeys {

using namespace Qt::StringLiterals;

namespace {

using Refused = std::unexpected<PrepareFailure>;

// Deeper than this, a document is not a configuration.
constexpr int maxDepth = 256;

// The names the service relies on: the sections, everything the service and
// the kit's editors read or write, and everything refused below. The core
// knows more; a name the service never looks at may be spelled as the
// document likes, since the core reads it alone.
const QStringList names{
    // Sections of the document.
    u"inbounds"_s,
    u"outbounds"_s,
    u"routing"_s,
    u"dns"_s,
    u"policy"_s,
    u"observatory"_s,
    u"burstObservatory"_s,
    u"stats"_s,
    u"log"_s,
    u"metrics"_s,
    u"api"_s,
    u"env"_s,
    u"version"_s,
    u"reverse"_s,
    u"fakedns"_s,
    u"transport"_s,
    u"geodata"_s,
    // The tunnel inbound. (The service writes its settings anew, so their
    // names are left to the core: its "MTU" is "mtu" for mKCP.)
    u"protocol"_s,
    u"tag"_s,
    u"settings"_s,
    u"sniffing"_s,
    u"name"_s,
    u"port"_s,
    u"listen"_s,
    u"allocate"_s,
    // Log and metrics, written by the service.
    u"access"_s,
    u"error"_s,
    u"loglevel"_s,
    u"dnsLog"_s,
    // Routing and DNS, as edited and filtered.
    u"rules"_s,
    u"ruleTag"_s,
    u"outboundTag"_s,
    u"balancerTag"_s,
    u"balancers"_s,
    u"selector"_s,
    u"strategy"_s,
    u"fallbackTag"_s,
    u"domain"_s,
    u"ip"_s,
    u"source"_s,
    u"process"_s,
    u"inboundTag"_s,
    u"network"_s,
    u"domainStrategy"_s,
    u"servers"_s,
    u"hosts"_s,
    u"domains"_s,
    u"expectIPs"_s,
    u"address"_s,
    u"queryStrategy"_s,
    u"subjectSelector"_s,
    u"enableConcurrency"_s,
    // Policy.
    u"levels"_s,
    u"connIdle"_s,
    u"uplinkOnly"_s,
    u"downlinkOnly"_s,
    // Outbounds and their transports, as the share links write them.
    u"streamSettings"_s,
    u"security"_s,
    u"tlsSettings"_s,
    u"realitySettings"_s,
    u"certificates"_s,
    u"certificate"_s,
    u"key"_s,
    u"serverName"_s,
    u"fingerprint"_s,
    u"alpn"_s,
    u"publicKey"_s,
    u"shortId"_s,
    u"spiderX"_s,
    u"vnext"_s,
    u"users"_s,
    u"id"_s,
    u"flow"_s,
    u"encryption"_s,
    u"method"_s,
    u"password"_s,
    u"link"_s,
    u"wsSettings"_s,
    u"httpupgradeSettings"_s,
    u"grpcSettings"_s,
    u"xhttpSettings"_s,
    u"rawSettings"_s,
    u"kcpSettings"_s,
    u"path"_s,
    u"host"_s,
    u"mode"_s,
    u"extra"_s,
    u"downloadSettings"_s,
    u"header"_s,
    u"headers"_s,
    u"type"_s,
    u"serviceName"_s,
    u"multiMode"_s,
    u"authority"_s,
    u"seed"_s,
    // Files, listeners and socket options (see the rules below).
    u"certificateFile"_s,
    u"keyFile"_s,
    u"masterKeyLog"_s,
    u"dsSettings"_s,
    u"echSockopt"_s,
    u"sockopt"_s,
    u"mark"_s,
    u"interface"_s,
    u"customSockopt"_s,
    u"tproxy"_s,
    u"acceptProxyProtocol"_s,
    u"dialerProxy"_s,
    u"tcpFastOpen"_s,
    u"tcpKeepAliveInterval"_s,
    u"tcpKeepAliveIdle"_s,
    u"tcpNoDelay"_s,
    u"tcpMptcp"_s,
    u"tcpcongestion"_s,
    u"tcpUserTimeout"_s,
    u"tcpMaxSeg"_s,
    u"tcpWindowClamp"_s,
    u"happyEyeballs"_s,
    u"addressPortStrategy"_s,
    u"redirect"_s,
    u"dest"_s,
    u"target"_s,
};

// Sections kept, and refused (they change what the rest of the document
// means). Every other section is dropped: the service writes its own log
// (keeping the level) and metrics, the core's control API and environment are
// never the document's, and what the core does not know it ignores anyway.
const QStringList keptSections{u"inbounds"_s, u"outbounds"_s,   u"routing"_s,          u"dns"_s,
                               u"policy"_s,   u"observatory"_s, u"burstObservatory"_s, u"stats"_s};
const QStringList refusedSections{u"reverse"_s, u"fakedns"_s, u"transport"_s, u"geodata"_s};

// Of the tunnel inbound: the service names it and sets its MTU; nothing else
// of an inbound (its port, its address) means anything for a tunnel.
const QStringList keptTunMembers{u"protocol"_s, u"tag"_s, u"settings"_s, u"sniffing"_s};

// Members refused wherever they are: a file the core would read or write, a
// listener, a domain socket, socket options of a lookup the service does not
// mark.
const QStringList refusedMembers{u"certificateFile"_s, u"keyFile"_s,    u"masterKeyLog"_s,
                                 u"listen"_s,          u"dsSettings"_s, u"echSockopt"_s,
                                 u"geodata"_s,         u"env"_s};

// The socket options a document may set; the service sets "mark" itself.
// Left out: binding to an interface (the service owns the routes), a
// transparent proxy, a proxy protocol listener, and raw options.
const QStringList allowedSockopt{u"mark"_s,
                                 u"dialerProxy"_s,
                                 u"domainStrategy"_s,
                                 u"tcpFastOpen"_s,
                                 u"tcpKeepAliveInterval"_s,
                                 u"tcpKeepAliveIdle"_s,
                                 u"tcpNoDelay"_s,
                                 u"tcpMptcp"_s,
                                 u"tcpcongestion"_s,
                                 u"tcpUserTimeout"_s,
                                 u"tcpMaxSeg"_s,
                                 u"tcpWindowClamp"_s,
                                 u"happyEyeballs"_s,
                                 u"addressPortStrategy"_s};

// Members whose text is an address the core dials or serves: a Unix socket
// ("/path" or "@abstract") is refused there.
const QStringList addressMembers{u"address"_s, u"redirect"_s, u"dest"_s, u"target"_s};

const QStringList dataParents{u"headers"_s, u"hosts"_s, u"levels"_s, u"env"_s, u"attrs"_s};

bool namesFile(QStringView text) {
    return text.startsWith(u"ext:") || text.startsWith(u"ext-domain:") ||
           text.startsWith(u"ext-ip:");
}

PrepareFailure refusal(const QString& text) {
    return PrepareFailure(PrepareFailure::Kind::refused, text);
}

PrepareFailure unreadable() {
    return PrepareFailure(PrepareFailure::Kind::unreadable,
                          quelt::XrayFailure::unreadable().errorDescription());
}

// Reads a JSON text token by token and sees every member of every object,
// which a document reader does not (it keeps one of two equal names).
class NameWalker {
public:
    explicit NameWalker(QByteArrayView text) : p_(text.begin()), end_(text.end()) {}

    std::optional<PrepareFailure> run() {
        skipBlanks();
        if (!value({}, 0)) return failure_.value_or(unreadable());
        return std::nullopt;
    }

private:
    bool refuse(const QString& text) {
        failure_ = refusal(text);
        return false;
    }
    bool at(char c) const { return p_ < end_ && *p_ == c; }
    void skipBlanks() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool value(const QString& name, int depth) {
        if (depth > maxDepth || p_ >= end_) return false;
        switch (*p_) {
            case '{':
                return object(name, depth);
            case '[':
                return array(depth);
            case '"':
                return string(nullptr, nullptr);
            default:
                break;
        }
        // A number or a literal; the document reader judges its spelling.
        const char* start = p_;
        while (p_ < end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '-' ||
                             *p_ == '+' || *p_ == '.'))
            ++p_;
        return p_ != start;
    }

    bool object(const QString& name, int depth) {
        ++p_;
        skipBlanks();
        if (at('}')) {
            ++p_;
            return true;
        }
        const bool data = namesData(name);
        QSet<QString> seen;
        for (;;) {
            if (!at('"')) return false;
            QString key;
            bool ascii = true;
            if (!string(&key, &ascii)) return false;
            if (!ascii) return refuse(u"в настройке имя поля не латиницей: «%1»"_s.arg(key));
            const QString fold = folded(key);
            if (seen.contains(fold)) return refuse(u"в настройке поле «%1» повторяется"_s.arg(key));
            seen.insert(fold);
            if (!data) {
                const QString spelling = known().value(fold);
                if (!spelling.isEmpty() && spelling != key)
                    return refuse(
                        u"в настройке поле «%1» написано иначе, чем «%2»"_s.arg(key, spelling));
            }
            skipBlanks();
            if (!at(':')) return false;
            ++p_;
            skipBlanks();
            if (!value(key, depth + 1)) return false;
            skipBlanks();
            if (at(',')) {
                ++p_;
                skipBlanks();
                continue;
            }
            if (!at('}')) return false;
            ++p_;
            return true;
        }
    }

    bool array(int depth) {
        ++p_;
        skipBlanks();
        if (at(']')) {
            ++p_;
            return true;
        }
        for (;;) {
            if (!value({}, depth + 1)) return false;
            skipBlanks();
            if (at(',')) {
                ++p_;
                skipBlanks();
                continue;
            }
            if (!at(']')) return false;
            ++p_;
            return true;
        }
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A string from its opening quote; its text decoded into `out` when given.
    bool string(QString* out, bool* ascii) {
        ++p_;
        while (p_ < end_) {
            const char c = *p_;
            if (c == '"') {
                ++p_;
                return true;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                const char* start = p_;
                while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x80) ++p_;
                if (ascii) *ascii = false;
                if (out) out->append(QString::fromUtf8(start, p_ - start));
                continue;
            }
            if (c != '\\') {
                if (out) out->append(QLatin1Char(c));
                ++p_;
                continue;
            }
            if (end_ - p_ < 2) return false;
            const char escaped = p_[1];
            p_ += 2;
            if (escaped != 'u') {
                static constexpr std::string_view from = "\"\\/bfnrt";
                static constexpr std::string_view to = "\"\\/\b\f\n\r\t";
                const std::size_t index = from.find(escaped);
                if (index == std::string_view::npos) return false;
                if (out) out->append(QLatin1Char(to[index]));
                continue;
            }
            if (end_ - p_ < 4) return false;
            char16_t unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexDigit(p_[i]);
                if (digit < 0) return false;
                unit = char16_t(unit * 16 + digit);
            }
            p_ += 4;
            if (unit >= 0x80 && ascii) *ascii = false;
            if (out) out->append(QChar(unit));
        }
        return false;
    }

    static const QHash<QString, QString>& known() {
        static const QHash<QString, QString> byFold = [] {
            QHash<QString, QString> out;
            for (const QString& name : knownNames()) out.insert(folded(name), name);
            return out;
        }();
        return byFold;
    }

    const char* p_;
    const char* end_;
    std::optional<PrepareFailure> failure_;
};

// The rules for members below the sections, over a document whose names are
// sound. Returns the value as kept; a refusal ends the walk.
class Confinement {
public:
    std::optional<PrepareFailure> failure;

    // `path`: the names from the root, array entries as "*".
    QJsonValue walk(const QJsonValue& value, QStringList& path) {
        if (failure) return value;
        if (value.isString()) {
            const QString text = value.toString();
            if (namesFile(text) && !fileEntriesDropped(path))
                failure = refusal(u"в настройке запрещён файл «%1»"_s.arg(text));
            else if (!path.isEmpty() && addressMembers.contains(path.last()) &&
                     (text.startsWith(u'/') || text.startsWith(u'@')))
                failure = refusal(u"в настройке запрещён адрес «%1»"_s.arg(text));
            return value;
        }
        if (value.isArray()) {
            QJsonArray out;
            const bool certificates = !path.isEmpty() && path.last() == u"certificates";
            path.append(u"*"_s);
            for (const QJsonValue& entry : value.toArray()) {
                // A certificate read from a file is dropped: the core reads no
                // file the document names.
                if (certificates && (entry.toObject().contains(u"certificateFile") ||
                                     entry.toObject().contains(u"keyFile")))
                    continue;
                out.append(walk(entry, path));
            }
            path.removeLast();
            return out;
        }
        if (!value.isObject()) return value;
        const QJsonObject object = value.toObject();
        QJsonObject out;
        for (auto it = object.begin(); it != object.end() && !failure; ++it) {
            const QString& name = it.key();
            if (refusedMembers.contains(name)) {
                failure = refusal(u"в настройке запрещено поле «%1»"_s.arg(name));
                break;
            }
            if (name == u"sockopt" && it.value().isObject()) {
                for (const QString& option : it.value().toObject().keys())
                    if (!allowedSockopt.contains(option)) {
                        failure = refusal(u"в настройке запрещено поле «sockopt.%1»"_s.arg(option));
                        break;
                    }
            }
            path.append(name);
            out.insert(name, walk(it.value(), path));
            path.removeLast();
        }
        return out;
    }

private:
    // The lists whose "ext:" entries the preparation drops.
    static bool fileEntriesDropped(const QStringList& path) {
        const auto is = [&path](std::initializer_list<QStringView> expected, QStringView last) {
            if (path.size() != qsizetype(expected.size()) + 2) return false;
            qsizetype i = 0;
            for (QStringView part : expected)
                if (path.at(i++) != part) return false;
            return path.at(i + 1) == u"*" && path.at(i) == last;
        };
        for (QStringView list : {u"domain", u"ip", u"source"})
            if (is({u"routing", u"rules", u"*"}, list)) return true;
        for (QStringView list : {u"domains", u"expectIPs"})
            if (is({u"dns", u"servers", u"*"}, list)) return true;
        return false;
    }
};

}  // namespace

QString folded(QStringView name) {
    QString out = name.toString();
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return out;
}

const QStringList& knownNames() {
    return names;
}

bool namesData(QStringView parentName) {
    return dataParents.contains(parentName);
}

std::optional<PrepareFailure> checkNames(QByteArrayView json) {
    return NameWalker(json).run();
}

std::expected<QJsonObject, PrepareFailure> confined(const QJsonObject& root) {
    QJsonObject out;
    Confinement confinement;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString& name = it.key();
        if (refusedSections.contains(name))
            return Refused(refusal(u"в настройке запрещён раздел «%1»"_s.arg(name)));
        // The service writes the log's settings; only the level is the
        // document's to choose.
        if (name == u"log" && it.value().toObject().value(u"loglevel").isString()) {
            out.insert(name,
                       QJsonObject{{u"loglevel"_s, it.value().toObject().value(u"loglevel")}});
            continue;
        }
        if (!keptSections.contains(name)) continue;
        if (name == u"inbounds") continue;
        QStringList path{name};
        out.insert(name, confinement.walk(it.value(), path));
        if (confinement.failure) return Refused(*confinement.failure);
    }

    // Exactly one inbound, the tunnel.
    const QJsonValue inbounds = root.value(u"inbounds");
    if (!inbounds.isArray() || inbounds.toArray().isEmpty())
        return Refused(refusal(u"в настройке нет входа туннеля"_s));
    for (const QJsonValue& inbound : inbounds.toArray()) {
        const QJsonValue protocol = inbound.toObject().value(u"protocol");
        if (!inbound.isObject() || protocol != u"tun"_s)
            return Refused(PrepareFailure(
                PrepareFailure::Kind::foreignInbound,
                quelt::XrayFailure::foreignInbound(protocol.isString() ? protocol.toString()
                                                                       : u"без протокола"_s)
                    .errorDescription()));
    }
    if (inbounds.toArray().size() > 1)
        return Refused(refusal(u"в настройке больше одного входа туннеля"_s));
    const QJsonObject tun = inbounds.toArray().first().toObject();
    QJsonObject keptTun;
    for (const QString& member : keptTunMembers)
        if (tun.contains(member)) keptTun.insert(member, tun.value(member));
    QStringList path{u"inbounds"_s, u"*"_s};
    const QJsonValue walked = confinement.walk(keptTun, path);
    if (confinement.failure) return Refused(*confinement.failure);
    out.insert(u"inbounds"_s, QJsonArray{walked});
    return out;
}

std::expected<QString, PrepareFailure> canonical(const QString& config) {
    const QByteArray utf8 = config.toUtf8();
    if (std::optional<PrepareFailure> refused = checkNames(utf8)) return Refused(*refused);
    const std::optional<QJsonObject> root = quelt::JsonText::object(utf8);
    if (!root) return Refused(unreadable());
    std::expected<QJsonObject, PrepareFailure> kept = confined(*root);
    if (!kept) return Refused(kept.error());
    const std::optional<QString> text = quelt::JsonText::compact(*kept);
    if (!text)
        return Refused(PrepareFailure(PrepareFailure::Kind::unreadable,
                                      quelt::XrayFailure::unwritable().errorDescription()));
    return *text;
}

std::expected<QJsonObject, QString> linkObject(const QString& json) {
    const QByteArray utf8 = json.toUtf8();
    if (std::optional<PrepareFailure> refused = checkNames(utf8))
        return std::unexpected(refused->errorDescription());
    const std::optional<QJsonObject> object = quelt::JsonText::object(utf8);
    if (!object) return std::unexpected(unreadable().errorDescription());
    Confinement confinement;
    QStringList path{u"extra"_s};
    const QJsonValue kept = confinement.walk(*object, path);
    if (confinement.failure) return std::unexpected(confinement.failure->errorDescription());
    return kept.toObject();
}

}  // namespace vesk::tunnel::CoreKeys
