#include "CoreSchemaFields.h"

#include "CoreKeys.h"
#include "LocalAddress.h"

#include <QJsonArray>

#include <cmath>

namespace vesk::tunnel::CoreSchema {

using namespace Qt::StringLiterals;

namespace {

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

}  // namespace

bool namesFile(const QString& entry) {
    const QString text = entry.trimmed().toLower();
    return text.startsWith(u"ext:") || text.startsWith(u"ext-domain:") ||
           text.startsWith(u"ext-ip:");
}

QString Fields::placeOf(QStringView name) const {
    return place_.isEmpty() ? name.toString() : place_ + u'.' + name.toString();
}

std::optional<QJsonValue> Fields::take(QStringView name) {
    declared_.insert(name.toString());
    if (reading_.failed()) return std::nullopt;
    const QJsonValue value = in_.value(name);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return value;
}

void Fields::refuseKind(QStringView name) {
    reading_.refuse(u"в настройке поле «%1» неверного вида"_s.arg(placeOf(name)));
}

void Fields::refuseValue(QStringView name, const QString& value) {
    reading_.refuse(
        u"в настройке у поля «%1» непонятное значение «%2»"_s.arg(placeOf(name), value));
}

void Fields::text(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isString()) return refuseKind(name.read);
    put(name.written, *value);
}

void Fields::list(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isArray()) return refuseKind(name.read);
    for (const QJsonValue& entry : value->toArray())
        if (!entry.isString()) return refuseKind(name.read);
    put(name.written, *value);
}

void Fields::textOrList(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (value->isString()) return put(name.written, *value);
    list(name);
}

void Fields::choice(Name name, std::initializer_list<QStringView> values) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isString()) return refuseKind(name.read);
    if (const std::optional<QStringView> known = chosen(value->toString(), values))
        return put(name.written, known->toString());
    refuseValue(name.read, value->toString());
}

void Fields::choices(Name name, std::initializer_list<QStringView> values) {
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

void Fields::integer(Name name, qint64 lowest, qint64 highest) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    const std::optional<qint64> number = integerOf(*value, lowest, highest);
    if (!number) return refuseKind(name.read);
    put(name.written, *number);
}

void Fields::integers(Name name) {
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

void Fields::number(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isDouble() || !std::isfinite(value->toDouble())) return refuseKind(name.read);
    put(name.written, *value);
}

void Fields::boolean(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isBool()) return refuseKind(name.read);
    put(name.written, *value);
}

void Fields::booleanOrInteger(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (value->isBool()) return put(name.written, *value);
    integer(name);
}

void Fields::textOrInteger(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (value->isString()) return put(name.written, *value);
    integer(name);
}

void Fields::range(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (value->isObject())
        return object(name, [](Fields& f) {
            f.integer(u"from");
            f.integer(u"to");
        });
    textOrInteger(name);
}

void Fields::object(Name name, Shape shape) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isObject()) return refuseKind(name.read);
    Fields inner(value->toObject(), placeOf(name.read), reading_);
    shape(inner);
    const QJsonObject written = inner.finish();
    if (reading_.failed()) return;
    put(name.written, written);
}

void Fields::objects(Name name, Shape shape) {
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

void Fields::textMap(Name name, bool lists) {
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

void Fields::geoList(Name name, Files files) {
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

void Fields::address(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isString()) return refuseKind(name.read);
    const QString text = value->toString();
    if (isUnixSocket(text)) return refuseAddress(name.read, text);
    if (refusedLocal(placeOf(name.read), text, text, LocalAddress::Reach::machine)) return;
    put(name.written, *value);
}

void Fields::redirect(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isString()) return refuseKind(name.read);
    const QString text = value->toString();
    if (isUnixSocket(text)) return refuseAddress(name.read, text);
    const QString host = LocalAddress::hostOf(text);
    if (!host.isEmpty() &&
        refusedLocal(placeOf(name.read), text, host, LocalAddress::Reach::network))
        return;
    put(name.written, *value);
}

void Fields::dnsServer(Name name, bool keyword) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isString()) return refuseKind(name.read);
    if (!dnsServerAllowed(placeOf(name.read), value->toString(), keyword)) return;
    put(name.written, *value);
}

bool Fields::dnsServerAllowed(const QString& place, const QString& text, bool keyword) {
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
    return !refusedLocal(place, text, *host, LocalAddress::Reach::network);
}

void Fields::probeUrl(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isString()) return refuseKind(name.read);
    const QString text = value->toString();
    const std::optional<QString> host = LocalAddress::urlHost(text);
    const QString scheme = text.section(u':', 0, 0).toLower();
    if (!host || (scheme != u"http" && scheme != u"https")) return refuseValue(name.read, text);
    if (refusedLocal(placeOf(name.read), text, *host, LocalAddress::Reach::network)) return;
    put(name.written, *value);
}

void Fields::echConfigList(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isString()) return refuseKind(name.read);
    const QString text = value->toString();
    // Without "://" the keys themselves; with it, the core splits the text
    // at "+" into the name to ask for and the server to ask.
    if (text.contains(u"://")) {
        const QList<QStringView> parts = QStringView(text).split(u'+');
        const std::optional<QString> host =
            parts.size() <= 2 ? LocalAddress::urlHost(parts.last()) : std::nullopt;
        if (!host || host->isEmpty()) return refuseValue(name.read, text);
        if (refusedLocal(placeOf(name.read), text, *host, LocalAddress::Reach::network)) return;
    }
    put(name.written, *value);
}

void Fields::dropsEntry(Name name) {
    if (take(name.read)) dropped_ = true;
}

QJsonObject Fields::finish() {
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

std::optional<QStringView> Fields::chosen(const QString& value,
                                          std::initializer_list<QStringView> values) {
    for (QStringView known : values)
        if (asciiEqualFolded(value, known)) return known;
    return std::nullopt;
}

std::optional<qint64> Fields::integerOf(const QJsonValue& value, qint64 lowest, qint64 highest) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
    if (number < double(lowest) || number > double(highest)) return std::nullopt;
    return qint64(number);
}

void Fields::refuseAddress(QStringView name, const QString& text) {
    reading_.refuse(u"в настройке запрещён адрес «%1» («%2»)"_s.arg(text, placeOf(name)));
}

bool Fields::refusedLocal(const QString& place, const QString& text, QStringView host,
                          LocalAddress::Reach nearest) {
    using Found = LocalAddress::Names::Found;
    const Found found = reading_.names.find(host);
    if (found.reach < nearest) return false;
    QString refusal = u"в настройке запрещён локальный адрес «%1» («%2»)"_s.arg(text, place);
    if (found.source == Found::Source::machine)
        refusal += u": это имя этой машины"_s;
    else if (found.source == Found::Source::hosts)
        refusal +=
            u": «dns.hosts» отвечает на это имя адресом этой машины или её сети («%1»)"_s.arg(
                found.key);
    reading_.refuse(refusal);
    return true;
}

}  // namespace vesk::tunnel::CoreSchema
