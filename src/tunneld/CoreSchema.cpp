#include "CoreSchema.h"

#include "CoreKeys.h"
#include "LocalAddress.h"

#include "core/CoreVocabulary.h"
#include "core/XrayFailure.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

namespace vesk::tunnel::CoreSchema {

using namespace Qt::StringLiterals;

namespace {

// --- Reasons -------------------------------------------------------------------

// Members refused wherever they stand, by the name the core reads them under.
struct Forbidden {
    QStringView folded;
    QStringView reason;
};
constexpr Forbidden forbiddenMembers[] = {
    {u"reverse", u"обратный вход с сервера в эту машину"},
    {u"webhook", u"отчёты о соединениях по чужому адресу"},
    {u"mark", u"метка сокета"},
    {u"listen", u"приём соединений"},
    {u"certificatefile", u"файл"},
    {u"keyfile", u"файл"},
    {u"masterkeylog", u"файл"},
    {u"geodata", u"файлы"},
    {u"dssettings", u"Unix-сокет"},
    {u"interface", u"параметр сокета"},
    {u"tproxy", u"параметр сокета"},
    {u"customsockopt", u"параметр сокета"},
    {u"acceptproxyprotocol", u"параметр сокета"},
    {u"echsockopt", u"параметр сокета"},
    {u"env", u"окружение ядра"},
    {u"fakedns", u"подменные адреса"},
    {u"transport", u"общие настройки транспорта"},
};

std::optional<QStringView> forbiddenReason(const QString& folded) {
    for (const Forbidden& member : forbiddenMembers)
        if (member.folded == folded) return member.reason;
    return std::nullopt;
}

// Entries of the core's domain and address lists that load a list from a
// file beside the core.
bool namesFile(const QString& entry) {
    const QString text = entry.trimmed().toLower();
    return text.startsWith(u"ext:") || text.startsWith(u"ext-domain:") ||
           text.startsWith(u"ext-ip:");
}

bool isUnixSocket(const QString& address) {
    return address.startsWith(u'/') || address.startsWith(u'@');
}

// Equal with ASCII letter case aside; a character outside ASCII never
// matches (the core's own folding would take "K" for "k").
bool asciiEqualFolded(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80 || lower(x) != lower(y)) return false;
    }
    return true;
}

// --- Protocols -----------------------------------------------------------------

class Fields;
using Shape = void (*)(Fields&);

struct Protocol {
    QStringView name;     // as the core registers it
    QStringView written;  // the name the service writes
    Shape settings;
    bool placeholder = false;
};

// --- Reading -------------------------------------------------------------------

struct Reading {
    Placeholders placeholders = Placeholders::refused;
    std::optional<PrepareFailure> failure;

    bool failed() const { return failure.has_value(); }
    void refuse(const QString& text, PrepareFailure::Kind kind = PrepareFailure::Kind::refused) {
        if (!failure) failure = PrepareFailure(kind, text);
    }
};

// A member's name as the document spells it and the name it is written under.
struct Name {
    QStringView read;
    QStringView written;
    Name(const char16_t* name) : read(name), written(name) {}
    Name(QStringView readAs, QStringView writtenAs) : read(readAs), written(writtenAs) {}
};

enum class Files { refused, dropped };

const Protocol* protocolNamed(const QString& name);

// One object of the document, read into the object written for the core.
// Every member the shape reads is declared; what is left at finish() is
// refused. After the first refusal every reading does nothing.
class Fields {
public:
    Fields(QJsonObject in, QString place, Reading& reading)
        : in_(std::move(in)), place_(std::move(place)), reading_(reading) {}

    Reading& reading() { return reading_; }
    QString placeOf(QStringView name) const {
        return place_.isEmpty() ? name.toString() : place_ + u'.' + name.toString();
    }

    // The document's value under `name`, the member declared; nothing when
    // absent or null (the core reads null as absent) or after a refusal.
    std::optional<QJsonValue> take(QStringView name) {
        declared_.insert(name.toString());
        if (reading_.failed()) return std::nullopt;
        const QJsonValue value = in_.value(name);
        if (value.isUndefined() || value.isNull()) return std::nullopt;
        return value;
    }
    void put(QStringView name, const QJsonValue& value) { out_.insert(name.toString(), value); }

    void refuseKind(QStringView name) {
        reading_.refuse(u"в настройке поле «%1» неверного вида"_s.arg(placeOf(name)));
    }
    void refuseValue(QStringView name, const QString& value) {
        reading_.refuse(
            u"в настройке у поля «%1» непонятное значение «%2»"_s.arg(placeOf(name), value));
    }

    void text(Name name) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (!value->isString()) return refuseKind(name.read);
        put(name.written, *value);
    }

    // A list of texts.
    void list(Name name) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (!value->isArray()) return refuseKind(name.read);
        for (const QJsonValue& entry : value->toArray())
            if (!entry.isString()) return refuseKind(name.read);
        put(name.written, *value);
    }

    // One text or a list of texts, as the core's string lists take.
    void textOrList(Name name) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (value->isString()) return put(name.written, *value);
        list(name);
    }

    // One of `values`, letter case aside as the core compares; written as
    // the schema spells it.
    void choice(Name name, std::initializer_list<QStringView> values) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (!value->isString()) return refuseKind(name.read);
        if (const std::optional<QStringView> known = chosen(value->toString(), values))
            return put(name.written, known->toString());
        refuseValue(name.read, value->toString());
    }

    // A list of choices.
    void choices(Name name, std::initializer_list<QStringView> values) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (!value->isArray()) return refuseKind(name.read);
        QJsonArray out;
        for (const QJsonValue& entry : value->toArray()) {
            if (!entry.isString()) return refuseKind(name.read);
            const std::optional<QStringView> known = chosen(entry.toString(), values);
            if (!known) return refuseValue(name.read, entry.toString());
            out.append(known->toString());
        }
        put(name.written, out);
    }

    void integer(Name name, qint64 lowest = -(qint64(1) << 53), qint64 highest = qint64(1) << 53) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        const std::optional<qint64> number = integerOf(*value, lowest, highest);
        if (!number) return refuseKind(name.read);
        put(name.written, *number);
    }

    void integers(Name name) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (!value->isArray()) return refuseKind(name.read);
        QJsonArray out;
        for (const QJsonValue& entry : value->toArray()) {
            const std::optional<qint64> number = integerOf(entry, 0, 65535);
            if (!number) return refuseKind(name.read);
            out.append(*number);
        }
        put(name.written, out);
    }

    void port(Name name) { integer(name, 0, 65535); }

    void number(Name name) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (!value->isDouble() || !std::isfinite(value->toDouble())) return refuseKind(name.read);
        put(name.written, *value);
    }

    void boolean(Name name) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (!value->isBool()) return refuseKind(name.read);
        put(name.written, *value);
    }

    void booleanOrInteger(Name name) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (value->isBool()) return put(name.written, *value);
        integer(name);
    }

    // A text or an integer: ports and port lists, ranges, durations.
    void textOrInteger(Name name) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (value->isString()) return put(name.written, *value);
        integer(name);
    }

    // A range: an integer, a text "from-to", or an object of the two.
    void range(Name name) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (value->isObject())
            return object(name, [](Fields& f) {
                f.integer(u"from");
                f.integer(u"to");
            });
        textOrInteger(name);
    }

    void object(Name name, Shape shape) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (!value->isObject()) return refuseKind(name.read);
        Fields inner(value->toObject(), placeOf(name.read), reading_);
        shape(inner);
        const QJsonObject written = inner.finish();
        if (reading_.failed()) return;
        put(name.written, written);
    }

    // A list of objects of one shape; an entry whose lists came from files
    // only is left out.
    void objects(Name name, Shape shape) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (!value->isArray()) return refuseKind(name.read);
        QJsonArray out;
        const QJsonArray entries = value->toArray();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QString place = placeOf(name.read) + u'[' + QString::number(i) + u']';
            if (!entries.at(i).isObject()) {
                reading_.refuse(u"в настройке поле «%1» неверного вида"_s.arg(place));
                return;
            }
            Fields inner(entries.at(i).toObject(), place, reading_);
            shape(inner);
            const QJsonObject written = inner.finish();
            if (reading_.failed()) return;
            if (!inner.dropped_) out.append(written);
        }
        put(name.written, out);
    }

    // An object whose member names are data (headers, attributes): each
    // value a text, or with `lists` a text or a list of texts.
    void textMap(Name name, bool lists = false) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (!value->isObject()) return refuseKind(name.read);
        const QJsonObject map = value->toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const bool text = it.value().isString();
            bool texts = it.value().isArray();
            for (const QJsonValue& entry : it.value().toArray()) texts = texts && entry.isString();
            if (!text && !(lists && texts))
                return reading_.refuse(u"в настройке поле «%1» неверного вида"_s.arg(
                    placeOf(name.read) + u'.' + it.key()));
        }
        put(name.written, map);
    }

    // The core's domain or address rules: a text of entries split at "," or
    // a list, written as a list. An entry read from a file is refused, or
    // left out; a list that came from files only takes this object with it.
    void geoList(Name name, Files files) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        QStringList entries;
        if (value->isString()) {
            entries = value->toString().split(u',');
        } else if (value->isArray()) {
            for (const QJsonValue& entry : value->toArray()) {
                if (!entry.isString()) return refuseKind(name.read);
                entries.append(entry.toString());
            }
        } else {
            return refuseKind(name.read);
        }
        QJsonArray kept;
        for (const QString& entry : entries) {
            if (!namesFile(entry)) {
                kept.append(entry);
            } else if (files == Files::refused) {
                return reading_.refuse(
                    u"в настройке запрещён файл «%1» («%2»)"_s.arg(entry, placeOf(name.read)));
            }
        }
        if (kept.isEmpty() && !entries.isEmpty()) {
            dropped_ = true;
            return;
        }
        put(name.written, kept);
    }

    // A server's address: a host name or an IP address, never a Unix socket.
    void address(Name name) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (!value->isString()) return refuseKind(name.read);
        if (isUnixSocket(value->toString())) return refuseAddress(name.read, value->toString());
        put(name.written, *value);
    }

    // Where all of an outbound's traffic goes: "host:port", ":port" or a
    // host; not this machine nor its network.
    void redirect(Name name) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (!value->isString()) return refuseKind(name.read);
        const QString text = value->toString();
        if (isUnixSocket(text)) return refuseAddress(name.read, text);
        const QString host = LocalAddress::hostOf(text);
        if (!host.isEmpty() && LocalAddress::isLocal(host)) return refuseLocal(name.read, text);
        put(name.written, *value);
    }

    // A DNS server: an address or a URL ("https://host/dns-query",
    // "tcp+local://host:53"); "localhost" as the system's own resolver where
    // `keyword` allows it.
    void dnsServer(Name name, bool keyword) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (!value->isString()) return refuseKind(name.read);
        if (!dnsServerAllowed(placeOf(name.read), value->toString(), keyword)) return;
        put(name.written, *value);
    }

    bool dnsServerAllowed(const QString& place, const QString& text, bool keyword) {
        if (keyword && asciiEqualFolded(text, u"localhost")) return true;
        if (asciiEqualFolded(text, u"fakedns")) {
            reading_.refuse(u"в настройке запрещено «%1»: подменные адреса"_s.arg(place));
            return false;
        }
        if (isUnixSocket(text)) {
            reading_.refuse(u"в настройке запрещён адрес «%1» («%2»)"_s.arg(text, place));
            return false;
        }
        std::optional<QString> host;
        if (text.contains(u"://"))
            host = LocalAddress::urlHost(text);
        else
            host = LocalAddress::hostOf(text);
        if (!host || host->isEmpty()) {
            reading_.refuse(u"в настройке у поля «%1» непонятное значение «%2»"_s.arg(place, text));
            return false;
        }
        if (LocalAddress::isLocal(*host)) {
            reading_.refuse(u"в настройке запрещён локальный адрес «%1» («%2»)"_s.arg(text, place));
            return false;
        }
        return true;
    }

    // The URL the core probes an outbound with: http or https, not this
    // machine nor its network.
    void probeUrl(Name name) {
        const std::optional<QJsonValue> value = take(name.read);
        if (!value) return;
        if (!value->isString()) return refuseKind(name.read);
        const QString text = value->toString();
        const std::optional<QString> host = LocalAddress::urlHost(text);
        const QString scheme = text.section(u':', 0, 0).toLower();
        if (!host || (scheme != u"http" && scheme != u"https")) return refuseValue(name.read, text);
        if (LocalAddress::isLocal(*host)) return refuseLocal(name.read, text);
        put(name.written, *value);
    }

    // The protocol of an outbound, as the core names it.
    const Protocol* protocol() {
        const std::optional<QJsonValue> value = take(u"protocol");
        if (reading_.failed()) return nullptr;
        if (!value) {
            reading_.refuse(u"в настройке выход без протокола («%1»)"_s.arg(place_));
            return nullptr;
        }
        if (!value->isString()) {
            refuseKind(u"protocol");
            return nullptr;
        }
        const QString name = value->toString();
        bool ascii = true;
        for (QChar c : name) ascii = ascii && c.unicode() < 0x80;
        const QString folded = ascii ? CoreKeys::folded(name) : QString();
        if (folded == u"wireguard") {
            reading_.refuse(
                u"в настройке запрещён протокол «%1» («%2»): устройство WireGuard в ядре"_s.arg(
                    name, placeOf(u"protocol")));
            return nullptr;
        }
        const Protocol* known = protocolNamed(folded);
        if (!known || (known->placeholder && reading_.placeholders == Placeholders::refused)) {
            reading_.refuse(
                u"в настройке неизвестный протокол «%1» («%2»)"_s.arg(name, placeOf(u"protocol")));
            return nullptr;
        }
        put(u"protocol", known->written.toString());
        return known;
    }

    // Read so that the document may hold it, never written: the service
    // writes it itself, or it does nothing without what the service leaves
    // out.
    void ignored(Name name) { take(name.read); }

    // A member whose presence, exactly so spelled, leaves this entry out.
    void dropsEntry(Name name) {
        if (take(name.read)) dropped_ = true;
    }

    // Refuses every member the shape did not read; the object written.
    QJsonObject finish() {
        if (reading_.failed()) return {};
        for (auto it = in_.begin(); it != in_.end(); ++it) {
            const QString& name = it.key();
            if (declared_.contains(name)) continue;
            const QString place = placeOf(name);
            const QString folded = CoreKeys::folded(name);
            for (const QString& member : std::as_const(declared_))
                if (CoreKeys::folded(member) == folded) {
                    reading_.refuse(
                        u"в настройке поле «%1» написано иначе, чем «%2»"_s.arg(place, member));
                    return {};
                }
            if (const std::optional<QStringView> reason = forbiddenReason(folded)) {
                reading_.refuse(u"в настройке запрещено «%1»: %2"_s.arg(place, *reason));
                return {};
            }
            reading_.refuse(u"в настройке неизвестное поле «%1»"_s.arg(place));
            return {};
        }
        return out_;
    }

    bool dropped() const { return dropped_; }
    const QJsonObject& in() const { return in_; }
    const QString& place() const { return place_; }

private:
    static std::optional<QStringView> chosen(const QString& value,
                                             std::initializer_list<QStringView> values) {
        for (QStringView known : values)
            if (asciiEqualFolded(value, known)) return known;
        return std::nullopt;
    }

    static std::optional<qint64> integerOf(const QJsonValue& value, qint64 lowest, qint64 highest) {
        if (!value.isDouble()) return std::nullopt;
        const double number = value.toDouble();
        if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
        if (number < double(lowest) || number > double(highest)) return std::nullopt;
        return qint64(number);
    }

    void refuseAddress(QStringView name, const QString& text) {
        reading_.refuse(u"в настройке запрещён адрес «%1» («%2»)"_s.arg(text, placeOf(name)));
    }
    void refuseLocal(QStringView name, const QString& text) {
        reading_.refuse(
            u"в настройке запрещён локальный адрес «%1» («%2»)"_s.arg(text, placeOf(name)));
    }

    QJsonObject in_;
    QString place_;
    Reading& reading_;
    QSet<QString> declared_;
    QJsonObject out_;
    bool dropped_ = false;
};

// --- The schema ----------------------------------------------------------------

const std::initializer_list<QStringView> domainStrategies{
    u"AsIs",    u"UseIP",     u"UseIPv4",   u"UseIPv6",     u"UseIPv4v6",  u"UseIPv6v4",
    u"ForceIP", u"ForceIPv4", u"ForceIPv6", u"ForceIPv4v6", u"ForceIPv6v4"};

void userLevel(Fields& f) {
    f.integer(u"level", 0, 0xffffffff);
}

// Outbound servers and their users, in the long form (lists of servers)
// and the short one (one server in the settings themselves).

void endpoint(Fields& f) {
    f.address(u"address");
    f.port(u"port");
}

void vlessUser(Fields& f) {
    f.text(u"id");
    f.text(u"encryption");
    f.text(u"flow");
    f.text(u"email");
    userLevel(f);
}

void vlessServer(Fields& f) {
    endpoint(f);
    f.objects(u"users", vlessUser);
}

void vlessSettings(Fields& f) {
    f.objects(u"vnext", vlessServer);
    endpoint(f);
    vlessUser(f);
}

void vmessUser(Fields& f) {
    f.text(u"id");
    f.text(u"security");
    f.integer(u"alterId", 0, 65535);
    f.text(u"email");
    userLevel(f);
}

void vmessServer(Fields& f) {
    endpoint(f);
    f.objects(u"users", vmessUser);
}

void vmessSettings(Fields& f) {
    f.objects(u"vnext", vmessServer);
    endpoint(f);
    vmessUser(f);
}

void trojanServer(Fields& f) {
    endpoint(f);
    f.text(u"password");
    f.text(u"email");
    userLevel(f);
}

void trojanSettings(Fields& f) {
    f.objects(u"servers", trojanServer);
    trojanServer(f);
}

void shadowsocksServer(Fields& f) {
    endpoint(f);
    f.text(u"method");
    f.text(u"password");
    f.boolean(u"uot");
    f.integer(u"UoTVersion", 0, 2);
    f.text(u"email");
    userLevel(f);
}

void shadowsocksSettings(Fields& f) {
    f.objects(u"servers", shadowsocksServer);
    shadowsocksServer(f);
}

void proxyUser(Fields& f) {
    f.text(u"user");
    f.text(u"pass");
    f.text(u"email");
    userLevel(f);
}

void proxyServer(Fields& f) {
    endpoint(f);
    f.objects(u"users", proxyUser);
}

void socksSettings(Fields& f) {
    f.objects(u"servers", proxyServer);
    endpoint(f);
    proxyUser(f);
}

void httpSettings(Fields& f) {
    socksSettings(f);
    f.textMap(u"headers");
}

void freedomSettings(Fields& f) {
    f.choice(u"domainStrategy", domainStrategies);
    f.redirect(u"redirect");
    f.integer(u"userLevel", 0, 0xffffffff);
    f.object(u"fragment", [](Fields& f) {
        f.text(u"packets");
        f.range(u"length");
        f.range(u"interval");
    });
    f.objects(u"noises", [](Fields& f) {
        f.choice(u"type", {u"rand", u"str", u"base64", u"hex"});
        f.textOrInteger(u"packet");
        f.range(u"delay");
    });
}

void blackholeSettings(Fields& f) {
    f.object(u"response", [](Fields& f) { f.choice(u"type", {u"none", u"http"}); });
}

void dnsOutboundSettings(Fields& f) {
    f.choice(u"network", {u"tcp", u"udp"});
    f.dnsServer(u"address", false);
    f.port(u"port");
    f.integer(u"userLevel", 0, 0xffffffff);
    f.objects(u"rules", [](Fields& f) {
        f.choice(u"action", {u"accept", u"drop", u"refuse", u"hijack", u"return"});
        f.textOrInteger(u"qType");
        f.textOrInteger({u"qtype", u"qType"});
        f.geoList(u"domain", Files::refused);
    });
    f.choice(u"nonIPQuery", {u"reject", u"drop", u"skip"});
    f.integers(u"blockTypes");
}

void placeholderSettings(Fields& f) {
    f.text(u"link");
    f.text(u"name");
}

// Transports and their security.

void headers(Fields& f) {
    f.textMap(u"headers", true);
}

void rawSettings(Fields& f) {
    f.object(u"header", [](Fields& f) {
        f.choice(u"type", {u"none", u"http"});
        f.object(u"request", [](Fields& f) {
            f.text(u"version");
            f.text(u"method");
            f.textOrList(u"path");
            headers(f);
        });
        f.object(u"response", [](Fields& f) {
            f.text(u"version");
            f.text(u"status");
            f.text(u"reason");
            headers(f);
        });
    });
}

void webSettings(Fields& f) {
    f.text(u"path");
    f.text(u"host");
    f.textMap(u"headers");
}

void wsSettings(Fields& f) {
    webSettings(f);
    f.integer(u"heartbeatPeriod", 0, 0xffffffff);
}

void grpcSettings(Fields& f) {
    f.text(u"serviceName");
    f.boolean(u"multiMode");
    f.text(u"authority");
    f.text(u"user_agent");
    f.integer(u"idle_timeout");
    f.integer(u"health_check_timeout");
    f.boolean(u"permit_without_stream");
    f.integer(u"initial_windows_size");
}

void kcpSettings(Fields& f) {
    f.integer(u"mtu", 0, 0xffffffff);
    f.integer(u"tti", 0, 0xffffffff);
    f.integer(u"uplinkCapacity", 0, 0xffffffff);
    f.integer(u"downlinkCapacity", 0, 0xffffffff);
    f.boolean(u"congestion");
    f.integer(u"readBufferSize", 0, 0xffffffff);
    f.integer(u"writeBufferSize", 0, 0xffffffff);
    f.object(u"header", [](Fields& f) {
        f.choice(u"type",
                 {u"none", u"srtp", u"utp", u"wechat-video", u"dtls", u"wireguard", u"dns"});
        f.text(u"domain");
    });
    f.text(u"seed");
}

void stream(Fields& f);

void xhttpMembers(Fields& f) {
    f.text(u"host");
    f.text(u"path");
    f.choice(u"mode", {u"", u"auto", u"packet-up", u"stream-up", u"stream-one"});
    f.textMap(u"headers");
    f.range(u"xPaddingBytes");
    f.boolean(u"noGRPCHeader");
    f.boolean(u"noSSEHeader");
    f.range(u"scMaxEachPostBytes");
    f.range(u"scMinPostsIntervalMs");
    f.integer(u"scMaxBufferedPosts");
    f.range(u"scStreamUpServerSecs");
    f.object(u"xmux", [](Fields& f) {
        f.range(u"maxConcurrency");
        f.range(u"maxConnections");
        f.range(u"cMaxReuseTimes");
        f.range(u"hMaxRequestTimes");
        f.range(u"hMaxReusableSecs");
        f.integer(u"hKeepAlivePeriod");
    });
    // The download may go over a connection of its own, with settings of
    // its own, read by the same rules.
    f.object(u"downloadSettings", stream);
}

void xhttpSettings(Fields& f) {
    xhttpMembers(f);
    // The share links' way of carrying the members above.
    f.object(u"extra", xhttpMembers);
}

void certificate(Fields& f) {
    // Read from a file beside the core: the entry is left out.
    f.dropsEntry(u"certificateFile");
    f.dropsEntry(u"keyFile");
    f.list(u"certificate");
    f.list(u"key");
    f.choice(u"usage", {u"encipherment", u"verify", u"issue"});
    f.integer(u"ocspStapling", 0);
    f.boolean(u"oneTimeLoading");
    f.boolean(u"buildChain");
}

void tlsSettings(Fields& f) {
    f.text(u"serverName");
    f.textOrList(u"alpn");
    f.text(u"fingerprint");
    f.boolean(u"allowInsecure");
    f.objects(u"certificates", certificate);
    f.boolean(u"disableSystemRoot");
    f.boolean(u"enableSessionResumption");
    f.text(u"minVersion");
    f.text(u"maxVersion");
    f.text(u"cipherSuites");
    f.textOrList(u"curvePreferences");
    f.list(u"pinnedPeerCertificateChainSha256");
    f.list(u"pinnedPeerCertificatePublicKeySha256");
    f.list(u"verifyPeerCertInNames");
    f.text(u"echConfigList");
    f.text(u"echForceQuery");
}

void realitySettings(Fields& f) {
    f.text(u"serverName");
    f.text(u"fingerprint");
    f.text(u"publicKey");
    f.text(u"password");
    f.text(u"shortId");
    f.text(u"spiderX");
    f.text(u"mldsa65Verify");
}

// Socket options: ordinary TCP tuning and the way to the server. The core's
// traffic is known by its account, so no mark is ever the document's.
void sockopt(Fields& f) {
    f.text(u"dialerProxy");
    f.choice(u"domainStrategy", domainStrategies);
    f.booleanOrInteger(u"tcpFastOpen");
    f.integer(u"tcpKeepAliveInterval");
    f.integer(u"tcpKeepAliveIdle");
    f.boolean(u"tcpNoDelay");
    f.boolean(u"tcpMptcp");
    f.text(u"tcpCongestion");
    f.text({u"tcpcongestion", u"tcpCongestion"});
    f.integer(u"tcpUserTimeout");
    f.integer(u"tcpMaxSeg");
    f.integer(u"tcpWindowClamp");
    f.object(u"happyEyeballs", [](Fields& f) {
        f.integer(u"tryDelayMs", 0);
        f.boolean(u"prioritizeIPv6");
        f.integer(u"interleave", 0);
        f.integer(u"maxConcurrentTry", 0);
    });
    f.choice(u"addressPortStrategy",
             {u"none", u"SrvPortOnly", u"SrvAddressOnly", u"SrvPortAndAddress", u"TxtPortOnly",
              u"TxtAddressOnly", u"TxtPortAndAddress"});
}

void stream(Fields& f) {
    f.choice(u"network", {u"raw", u"tcp", u"xhttp", u"splithttp", u"kcp", u"mkcp", u"grpc", u"ws",
                          u"websocket", u"httpupgrade"});
    f.choice(u"security", {u"", u"none", u"tls", u"reality"});
    f.object(u"tlsSettings", tlsSettings);
    f.object(u"realitySettings", realitySettings);
    f.object(u"rawSettings", rawSettings);
    f.object(u"tcpSettings", rawSettings);
    f.object(u"xhttpSettings", xhttpSettings);
    f.object(u"splithttpSettings", xhttpSettings);
    f.object(u"kcpSettings", kcpSettings);
    f.object(u"grpcSettings", grpcSettings);
    f.object(u"wsSettings", wsSettings);
    f.object(u"httpupgradeSettings", webSettings);
    f.object(u"sockopt", sockopt);
    // The server of a separate download.
    endpoint(f);
}

// The outbounds.

const Protocol protocols[] = {
    {u"freedom", u"freedom", freedomSettings},
    {u"direct", u"freedom", freedomSettings},
    {u"blackhole", u"blackhole", blackholeSettings},
    {u"block", u"blackhole", blackholeSettings},
    {u"dns", u"dns", dnsOutboundSettings},
    {u"vless", u"vless", vlessSettings},
    {u"vmess", u"vmess", vmessSettings},
    {u"trojan", u"trojan", trojanSettings},
    {u"shadowsocks", u"shadowsocks", shadowsocksSettings},
    {u"socks", u"socks", socksSettings},
    {u"http", u"http", httpSettings},
    {quelt::CoreVocabulary::linkProtocol, quelt::CoreVocabulary::linkProtocol, placeholderSettings,
     true},
};

const Protocol* protocolNamed(const QString& name) {
    for (const Protocol& protocol : protocols)
        if (protocol.name == name) return &protocol;
    return nullptr;
}

void outboundShape(Fields& f) {
    const Protocol* protocol = f.protocol();
    if (!protocol) return;
    f.text(u"tag");
    f.object(u"settings", protocol->settings);
    // A placeholder becomes an outbound made from its link alone.
    if (protocol->placeholder) return;
    f.object(u"streamSettings", stream);
    f.object(u"mux", [](Fields& f) {
        f.boolean(u"enabled");
        f.integer(u"concurrency");
        f.integer(u"xudpConcurrency");
        f.choice(u"xudpProxyUDP443", {u"", u"reject", u"allow", u"skip"});
    });
    f.object(u"proxySettings", [](Fields& f) {
        f.text(u"tag");
        f.boolean(u"transportLayer");
    });
    f.choice(u"targetStrategy", domainStrategies);
}

// Routing.

void rule(Fields& f) {
    f.text(u"type");
    f.text(u"ruleTag");
    f.text(u"outboundTag");
    f.text(u"balancerTag");
    f.geoList(u"domain", Files::dropped);
    f.geoList(u"domains", Files::refused);
    f.geoList(u"ip", Files::dropped);
    f.geoList(u"source", Files::dropped);
    f.geoList(u"sourceIP", Files::refused);
    f.geoList(u"localIP", Files::refused);
    f.textOrInteger(u"port");
    f.textOrInteger(u"sourcePort");
    f.textOrInteger(u"localPort");
    f.textOrList(u"network");
    f.textOrList(u"user");
    f.textOrList(u"inboundTag");
    f.textOrList(u"protocol");
    f.textMap(u"attrs");
    f.textOrList(u"process");
}

void balancer(Fields& f) {
    f.text(u"tag");
    f.textOrList(u"selector");
    f.text(u"fallbackTag");
    f.object(u"strategy", [](Fields& f) {
        f.choice(u"type", {u"random", u"leastPing", u"leastLoad", u"roundRobin"});
        f.object(u"settings", [](Fields& f) {
            f.integer(u"expected", 0);
            f.textOrInteger(u"maxRTT");
            f.number(u"tolerance");
            f.list(u"baselines");
            f.objects(u"costs", [](Fields& f) {
                f.boolean(u"regexp");
                f.text(u"match");
                f.number(u"value");
            });
        });
    });
}

void routing(Fields& f) {
    f.choice(u"domainStrategy", {u"AsIs", u"IPIfNonMatch", u"IPOnDemand"});
    f.objects(u"rules", rule);
    f.objects(u"balancers", balancer);
}

// DNS.

void dnsServer(Fields& f) {
    f.dnsServer(u"address", true);
    f.port(u"port");
    f.geoList(u"domains", Files::dropped);
    f.geoList(u"expectIPs", Files::dropped);
    f.geoList(u"expectedIPs", Files::dropped);
    f.geoList(u"unexpectedIPs", Files::refused);
    f.boolean(u"skipFallback");
    f.text(u"queryStrategy");
    f.text(u"tag");
    f.integer(u"timeoutMs", 0);
    f.boolean(u"disableCache");
    f.boolean(u"finalQuery");
    f.text(u"clientIp");
}

void dnsServers(Fields& f) {
    const std::optional<QJsonValue> value = f.take(u"servers");
    if (!value) return;
    if (!value->isArray()) return f.refuseKind(u"servers");
    QJsonArray out;
    const QJsonArray entries = value->toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString place = f.placeOf(u"servers") + u'[' + QString::number(i) + u']';
        const QJsonValue entry = entries.at(i);
        if (entry.isString()) {
            if (!f.dnsServerAllowed(place, entry.toString(), true)) return;
            out.append(entry);
            continue;
        }
        if (!entry.isObject())
            return f.reading().refuse(u"в настройке поле «%1» неверного вида"_s.arg(place));
        Fields server(entry.toObject(), place, f.reading());
        dnsServer(server);
        const QJsonObject written = server.finish();
        if (f.reading().failed()) return;
        if (!server.dropped()) out.append(written);
    }
    f.put(u"servers", out);
}

void hosts(Fields& f) {
    const std::optional<QJsonValue> value = f.take(u"hosts");
    if (!value) return;
    if (!value->isObject()) return f.refuseKind(u"hosts");
    QJsonObject out;
    const QJsonObject map = value->toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // A list of names read from a file: left out.
        if (namesFile(it.key())) continue;
        bool texts = it.value().isArray();
        for (const QJsonValue& entry : it.value().toArray()) texts = texts && entry.isString();
        if (!it.value().isString() && !texts)
            return f.reading().refuse(u"в настройке поле «%1» неверного вида"_s.arg(
                f.placeOf(u"hosts") + u'.' + it.key()));
        out.insert(it.key(), it.value());
    }
    f.put(u"hosts", out);
}

void dns(Fields& f) {
    dnsServers(f);
    hosts(f);
    f.text(u"clientIp");
    f.text(u"tag");
    f.text(u"queryStrategy");
    f.boolean(u"disableCache");
    f.boolean(u"disableFallback");
    f.boolean(u"disableFallbackIfMatch");
}

// Policy, measurements, the log.

void policyLevel(Fields& f) {
    f.integer(u"handshake", 0);
    f.integer(u"connIdle", 0);
    f.integer(u"uplinkOnly", 0);
    f.integer(u"downlinkOnly", 0);
    f.integer(u"bufferSize", -1);
    // Counters are served by no one: the service keeps the core's off.
    f.ignored(u"statsUserUplink");
    f.ignored(u"statsUserDownlink");
    f.ignored(u"statsUserOnline");
}

void policy(Fields& f) {
    const std::optional<QJsonValue> levels = f.take(u"levels");
    if (levels) {
        if (!levels->isObject()) return f.refuseKind(u"levels");
        QJsonObject out;
        const QJsonObject map = levels->toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QString place = f.placeOf(u"levels") + u'.' + it.key();
            bool digits = !it.key().isEmpty() && it.key().size() <= 9;
            for (QChar c : it.key()) digits = digits && c >= u'0' && c <= u'9';
            if (!digits)
                return f.reading().refuse(u"в настройке неизвестное поле «%1»"_s.arg(place));
            if (!it.value().isObject())
                return f.reading().refuse(u"в настройке поле «%1» неверного вида"_s.arg(place));
            Fields level(it.value().toObject(), place, f.reading());
            policyLevel(level);
            const QJsonObject written = level.finish();
            if (f.reading().failed()) return;
            out.insert(it.key(), written);
        }
        f.put(u"levels", out);
    }
    // Only counters' switches.
    f.ignored(u"system");
}

void observatory(Fields& f) {
    f.list(u"subjectSelector");
    f.probeUrl(u"probeURL");
    f.probeUrl({u"probeUrl", u"probeURL"});
    f.textOrInteger(u"probeInterval");
    f.boolean(u"enableConcurrency");
}

void burstObservatory(Fields& f) {
    f.list(u"subjectSelector");
    f.object(u"pingConfig", [](Fields& f) {
        f.probeUrl(u"destination");
        f.probeUrl(u"connectivity");
        f.textOrInteger(u"interval");
        f.integer(u"sampling", 0);
        f.textOrInteger(u"timeout");
    });
}

void logSection(Fields& f) {
    f.choice(u"loglevel", {u"debug", u"info", u"warning", u"error", u"none"});
    // Where the core writes its log is the service's to say.
    f.ignored(u"access");
    f.ignored(u"error");
    f.ignored(u"dnsLog");
    f.ignored(u"maskAddress");
}

// The tunnel inbound: the service names the interface and owns its
// addresses, routes and DNS.

void tunInbound(Fields& f) {
    f.take(u"protocol");
    f.put(u"protocol", u"tun"_s);
    f.text(u"tag");
    f.object(u"settings", [](Fields& f) {
        f.text(u"name");
        f.integer(u"MTU", 0, 65535);
    });
    f.object(u"sniffing", [](Fields& f) {
        f.boolean(u"enabled");
        f.choices(u"destOverride", {u"http", u"tls", u"quic"});
        f.geoList(u"domainsExcluded", Files::refused);
        f.geoList(u"ipsExcluded", Files::refused);
        f.boolean(u"metadataOnly");
        f.boolean(u"routeOnly");
    });
}

// Exactly one inbound, the tunnel.
void inbounds(Fields& f) {
    const std::optional<QJsonValue> value = f.take(u"inbounds");
    if (f.reading().failed()) return;
    if (!value || !value->isArray() || value->toArray().isEmpty())
        return f.reading().refuse(u"в настройке нет входа туннеля"_s);
    const QJsonArray entries = value->toArray();
    for (const QJsonValue& inbound : entries) {
        const QJsonValue protocol = inbound.toObject().value(u"protocol");
        if (!inbound.isObject() || protocol != u"tun"_s)
            return f.reading().refuse(
                quelt::XrayFailure::foreignInbound(protocol.isString() ? protocol.toString()
                                                                       : u"без протокола"_s)
                    .errorDescription(),
                PrepareFailure::Kind::foreignInbound);
    }
    if (entries.size() > 1) return f.reading().refuse(u"в настройке больше одного входа туннеля"_s);
    Fields tun(entries.first().toObject(), f.placeOf(u"inbounds") + u"[0]"_s, f.reading());
    tunInbound(tun);
    const QJsonObject written = tun.finish();
    if (f.reading().failed()) return;
    f.put(u"inbounds", QJsonArray{written});
}

void root(Fields& f) {
    inbounds(f);
    f.objects(u"outbounds", outboundShape);
    f.object(u"routing", routing);
    f.object(u"dns", dns);
    f.object(u"policy", policy);
    f.object(u"observatory", observatory);
    f.object(u"burstObservatory", burstObservatory);
    f.object(u"log", logSection);
    // The service's own: its metrics, the core's control API, its
    // environment. Counters are served to no one.
    for (QStringView section : {u"metrics", u"api", u"env", u"version", u"stats"})
        f.ignored(Name(section, section));
}

}  // namespace

std::expected<QJsonObject, PrepareFailure> document(const QJsonObject& client,
                                                    Placeholders placeholders) {
    Reading reading;
    reading.placeholders = placeholders;
    Fields fields(client, {}, reading);
    root(fields);
    const QJsonObject written = fields.finish();
    if (reading.failure) return std::unexpected(*reading.failure);
    return written;
}

std::expected<QJsonObject, QString> outbound(const QJsonObject& outbound) {
    Reading reading;
    Fields fields(outbound, {}, reading);
    outboundShape(fields);
    const QJsonObject written = fields.finish();
    if (reading.failure) return std::unexpected(reading.failure->errorDescription());
    return written;
}

}  // namespace vesk::tunnel::CoreSchema
