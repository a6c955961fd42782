/*
 * Reads a JSON object member by member, checks each value and builds the object to pass on. The
 * typed readers take() a member, then record it as unchanged or put() a new value; nested objects
 * get a Fields of their own, linked to its parent. finish() must come last, because it refuses
 * whatever the shape did not ask for. The input object itself is returned while nothing differs,
 * so out_ is filled only from the first change on. All nested readers share one Reading: once it
 * has failed, take() gives nothing and finish() returns an empty object.
 */
#include "CoreSchemaFields.h"

#include "CoreKeys.h"
#include "LocalAddress.h"

#include <QJsonArray>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace vesk::tunnel::CoreSchema {

using namespace Qt::StringLiterals;

namespace {

// Members refused wherever they stand, by the name the core reads them under.
struct Forbidden {
    // Compared exactly with what CoreKeys::folded() returns, so an entry has to be spelled in that
    // folded form, as "certificatefile" is.
    QStringView folded;
    QStringView reason;
};
// Only finish() consults this table, and only for names the shape did not ask for. A shape that
// reads such a member itself therefore takes precedence over its entry here.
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

// A path or an abstract socket name, told by the first character alone. Callers test this before
// they look for a host in the text.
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

// Spaces around the entry and letter case do not count, so " EXT:list.dat:x" names a file too.
// CoreSchema.cpp applies the same test to the keys of "dns.hosts".
bool namesFile(const QString& entry) {
    const QString text = entry.trimmed().toLower();
    return text.startsWith(u"ext:") || text.startsWith(u"ext-domain:") ||
           text.startsWith(u"ext-ip:");
}

// Turns a full path into the place a refusal shows. For a document that is the path itself. For a
// link, "a.extra.b[0]" becomes "extra.b[0]", while "a.servers[0]" becomes "servers". The
// characters around "extra" are checked so that a longer name such as "extraHeaders" is not taken
// for it.
QString Reading::shown(const QString& path) const {
    if (!link) return path;
    // The link's "extra" is JSON its writer wrote: from there on, its places.
    for (qsizetype at = path.indexOf(u"extra"); at >= 0; at = path.indexOf(u"extra", at + 1)) {
        const qsizetype end = at + 5;
        if ((at == 0 || path.at(at - 1) == u'.') &&
            (end == path.size() || path.at(end) == u'.' || path.at(end) == u'['))
            return path.sliced(at);
    }
    QString member = path.sliced(path.lastIndexOf(u'.') + 1);
    if (const qsizetype index = member.indexOf(u'['); index > 0) member.truncate(index);
    return member;
}

// Built from the parents only when a place is needed, for example "outbounds[2].settings". The
// parent must therefore outlive the child, as it does in object() and objects(), where the child
// is a local. An index below zero means the object is not a list entry.
QString Fields::path() const {
    if (!parent_) return place_;
    QString place = parent_->pathOf(name_);
    if (index_ >= 0) place += u'[' + QString::number(index_) + u']';
    return place;
}

QString Fields::pathOf(QStringView name) const {
    const QString here = path();
    return here.isEmpty() ? name.toString() : here + u'.' + name.toString();
}

QString Fields::place() const {
    return reading_.shown(path());
}

QString Fields::placeOf(QStringView name) const {
    return reading_.shown(pathOf(name));
}

bool Fields::declared(QStringView name) const {
    return std::find(declared_.cbegin(), declared_.cend(), name) != declared_.cend();
}

// Gives nothing for an absent member, for null and after a failure. A null member still counts as
// found, so finish() does not refuse it, but no reader records it and it is missing from the
// result.
std::optional<QJsonValue> Fields::take(QStringView name) {
    if (reading_.failed()) return std::nullopt;
    // A name is declared when first read, so that finish() refuses the rest.
    // Once every member the document holds was found there is no rest: a
    // new name is absent, and a name read again (a reader may take a member
    // again to read it another way) is found among the document's own.
    const bool first = present_ < in_.size() && !declared(name);
    if (first) declared_.append(name);
    const qsizetype index = indexOf(name);
    if (index < 0) return std::nullopt;
    // Counted before the null check and once per name: textOrList() may take the same member
    // twice, yet present_ grows by one. Counting it twice could make finish() skip its search
    // while unread members remain.
    if (first) ++present_;
    const QJsonValue value = *(in_.constBegin() + index);
    if (value.isNull()) return std::nullopt;
    return value;
}

// names_ follows the iteration order of in_, which is what lets take() use the index as an offset
// from constBegin().
qsizetype Fields::indexOf(QStringView name) {
    if (!namesRead_) {
        namesRead_ = true;
        for (auto it = in_.constBegin(); it != in_.constEnd(); ++it) names_.append(it.key());
    }
    for (qsizetype index = 0; index < names_.size(); ++index)
        if (names_[index] == name) return index;
    return -1;
}

// Ends the stage in which only names are recorded: the members kept so far are copied into out_,
// and keep() writes there directly from now on. Further calls do nothing, so put() and finish()
// can both call it freely.
void Fields::copy() {
    if (copied_) return;
    copied_ = true;
    for (QStringView name : kept_) out_.insert(name.toString(), in_.value(name));
    kept_.clear();
}

void Fields::put(QStringView name, const QJsonValue& value) {
    copy();
    out_.insert(name.toString(), value);
}

// A reader may record a member only once, because finish() compares the number of kept names with
// the number of members in the document.
void Fields::keep(QStringView name, const QJsonValue& value) {
    if (copied_)
        out_.insert(name.toString(), value);
    else
        kept_.append(name);
}

// A member whose written name differs from the one read counts as a change even if its value is
// the same.
void Fields::write(Name name, const QJsonValue& value) {
    if (name.written == name.read) return keep(name.read, value);
    put(name.written, value);
}

void Fields::refuseKind(QStringView name) {
    reading_.refuse(u"в настройке поле «%1» неверного вида"_s.arg(placeOf(name)));
}

void Fields::refuseValue(QStringView name, const QString& value) {
    // Both texts go into one arg() call, which substitutes them in a single pass: a "%1" inside
    // the document's value stays as it is.
    reading_.refuse(
        u"в настройке у поля «%1» непонятное значение «%2»"_s.arg(placeOf(name), value));
}

void Fields::text(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isString()) return refuseKind(name.read);
    write(name, *value);
}

void Fields::list(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isArray()) return refuseKind(name.read);
    for (const QJsonValue& entry : value->toArray())
        if (!entry.isString()) return refuseKind(name.read);
    write(name, *value);
}

void Fields::textOrList(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (value->isString()) return write(name, *value);
    // list() takes the member again and refuses it if it is no list either, so the refusal is made
    // in one place.
    list(name);
}

void Fields::choice(Name name, std::initializer_list<QStringView> values) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isString()) return refuseKind(name.read);
    const QString text = value->toString();
    if (const std::optional<QStringView> known = chosen(text, values)) {
        // Another letter case is accepted but not passed on: for a known "tls", the text "TLS" is
        // written as "tls".
        if (*known == text) return write(name, *value);
        return put(name.written, known->toString());
    }
    refuseValue(name.read, text);
}

void Fields::choices(Name name, std::initializer_list<QStringView> values) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isArray()) return refuseKind(name.read);
    QJsonArray out;
    // Stays true while each entry has the schema's own spelling. With "http" and "tls" known,
    // ["HTTP", "tls"] clears it and ["http", "tls"] is written instead of the original list.
    bool same = true;
    for (const QJsonValue& entry : value->toArray()) {
        if (!entry.isString()) return refuseKind(name.read);
        const QString text = entry.toString();
        const std::optional<QStringView> known = chosen(text, values);
        if (!known) return refuseValue(name.read, text);
        same = same && *known == text;
        out.append(known->toString());
    }
    if (same) return write(name, *value);
    put(name.written, out);
}

// Both bounds are included. A number outside them is refused as a wrong kind, like a text would
// be: with 0 to 65535, 70000 fails and 65535 passes.
void Fields::integer(Name name, qint64 lowest, qint64 highest) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    const std::optional<qint64> number = integerOf(*value, lowest, highest);
    if (!number) return refuseKind(name.read);
    // An integer as the document wrote it; a number written otherwise
    // ("1e3", "-0") is written as the integer the core reads.
    if (value->toVariant().typeId() == QMetaType::LongLong) return write(name, *value);
    put(name.written, *number);
}

void Fields::integers(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isArray()) return refuseKind(name.read);
    QJsonArray out;
    bool same = true;
    for (const QJsonValue& entry : value->toArray()) {
        // The bounds are fixed here, unlike in integer(), and one entry outside them refuses the
        // whole list.
        const std::optional<qint64> number = integerOf(entry, 0, 65535);
        if (!number) return refuseKind(name.read);
        same = same && entry.toVariant().typeId() == QMetaType::LongLong;
        out.append(*number);
    }
    if (same) return write(name, *value);
    put(name.written, out);
}

void Fields::number(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isDouble() || !std::isfinite(value->toDouble())) return refuseKind(name.read);
    write(name, *value);
}

void Fields::boolean(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isBool()) return refuseKind(name.read);
    write(name, *value);
}

void Fields::booleanOrInteger(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (value->isBool()) return write(name, *value);
    integer(name);
}

void Fields::textOrInteger(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (value->isString()) return write(name, *value);
    integer(name);
}

// Accepts an object with "from" and "to", either of which may be absent, or a text, or a single
// integer. A text is written as it stands, without being parsed.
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
    Fields inner(value->toObject(), *this, name.read, -1, reading_);
    shape(inner);
    const QJsonObject written = inner.finish();
    // Checked after finish(), which may itself refuse; its empty result must not replace the
    // member.
    if (reading_.failed()) return;
    // An unchanged inner object leaves the parent's member as it was, so a change deep inside
    // makes only the objects on its own path be written anew. The inner dropped_ is not looked at
    // here; objects() acts on it.
    if (!inner.changed()) return write(name, *value);
    put(name.written, written);
}

void Fields::objects(Name name, Shape shape) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isArray()) return refuseKind(name.read);
    // The document's own list while every entry stands as it is.
    const QJsonArray entries = value->toArray();
    // Filled from the first entry that changes or is dropped. If entry 2 of four is dropped,
    // entries 0 and 1 are copied in first, entry 2 is skipped and entry 3 is appended. When every
    // entry is dropped, an empty list is written. Places in refusals keep the index from the
    // document.
    std::optional<QJsonArray> out;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonValue entry = entries.at(i);
        if (!entry.isObject()) {
            reading_.refuse(u"в настройке поле «%1» неверного вида"_s.arg(
                placeOf(name.read) + u'[' + QString::number(i) + u']'));
            return;
        }
        Fields inner(entry.toObject(), *this, name.read, i, reading_);
        shape(inner);
        const QJsonObject written = inner.finish();
        if (reading_.failed()) return;
        if (!out && (inner.dropped_ || inner.changed())) {
            out.emplace();
            for (qsizetype kept = 0; kept < i; ++kept) out->append(entries.at(kept));
        }
        if (out && !inner.dropped_) out->append(written);
    }
    if (!out) return write(name, *value);
    put(name.written, *out);
}

// Values must be texts, or also lists of texts when `lists` is set; an empty list then passes.
// Keys are not checked, and the map is written whole, since a single wrong value refuses it.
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
    write(name, *value);
}

// Takes a list or a text separated by commas, and writes a list in both cases. With files dropped,
// "geoip:cn,ext:a.dat:b" becomes ["geoip:cn"]; with files refused, the same text refuses the
// document.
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
    // A list that held nothing but files marks the enclosing entry, which objects() then leaves
    // out. A list that was empty from the start does not: it is written as it is.
    if (kept.isEmpty() && !entries.isEmpty()) {
        dropped_ = true;
        return;
    }
    if (value->isArray() && kept.size() == entries.size()) return write(name, *value);
    put(name.written, kept);
}

// Only this machine itself is refused here, so a server on the local network passes; redirect(),
// dnsServer() and probeUrl() refuse that as well.
void Fields::address(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isString()) return refuseKind(name.read);
    const QString text = value->toString();
    if (isUnixSocket(text)) return refuseAddress(name.read, text);
    if (const auto found = local(text, LocalAddress::Reach::machine))
        return refuseLocal(placeOf(name.read), text, *found);
    write(name, *value);
}

void Fields::redirect(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isString()) return refuseKind(name.read);
    const QString text = value->toString();
    if (isUnixSocket(text)) return refuseAddress(name.read, text);
    const QString host = LocalAddress::hostOf(text);
    // A text without a host gives nothing to look up and is written as it stands, whereas
    // dnsServerAllowed() refuses that case.
    if (!host.isEmpty())
        if (const auto found = local(host, LocalAddress::Reach::network))
            return refuseLocal(placeOf(name.read), text, *found);
    write(name, *value);
}

void Fields::dnsServer(Name name, bool keyword) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isString()) return refuseKind(name.read);
    if (!dnsServerAllowed(placeOf(name.read), value->toString(), keyword)) return;
    write(name, *value);
}

// A false result means the refusal is already recorded, so the caller just returns without writing
// or refusing again.
bool Fields::dnsServerAllowed(const QString& place, const QString& text, bool keyword) {
    // Has to come before the lookup below, which would treat the word as a host name instead of a
    // keyword.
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
    const auto found = local(*host, LocalAddress::Reach::network);
    if (found) refuseLocal(place, text, *found);
    return !found;
}

void Fields::probeUrl(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isString()) return refuseKind(name.read);
    const QString text = value->toString();
    const std::optional<QString> host = LocalAddress::urlHost(text);
    const QString scheme = text.section(u':', 0, 0).toLower();
    // The scheme is compared in lower case, but the text is written as the document has it.
    if (!host || (scheme != u"http" && scheme != u"https")) return refuseValue(name.read, text);
    if (const auto found = local(*host, LocalAddress::Reach::network))
        return refuseLocal(placeOf(name.read), text, *found);
    write(name, *value);
}

void Fields::echConfigList(Name name) {
    const std::optional<QJsonValue> value = take(name.read);
    if (!value) return;
    if (!value->isString()) return refuseKind(name.read);
    const QString text = value->toString();
    // Without "://" the keys themselves; with it, the core splits the text
    // at "+" into the name to ask for and the server to ask.
    if (text.contains(u"://")) {
        // The server is the last part: b in "a+b", or the whole text when there is no "+". Three
        // parts or more give no host and are refused, since it would be unclear which one is
        // asked.
        const QList<QStringView> parts = QStringView(text).split(u'+');
        const std::optional<QString> host =
            parts.size() <= 2 ? LocalAddress::urlHost(parts.last()) : std::nullopt;
        if (!host || host->isEmpty()) return refuseValue(name.read, text);
        if (const auto found = local(*host, LocalAddress::Reach::network))
            return refuseLocal(placeOf(name.read), text, *found);
    }
    write(name, *value);
}

// The value does not matter, only that the member is there and not null. Taking it also keeps
// finish() from refusing it as unknown.
void Fields::dropsEntry(Name name) {
    if (take(name.read)) dropped_ = true;
}

QJsonObject Fields::finish() {
    if (reading_.failed()) return {};
    // Every member the document holds was declared: nothing left to refuse.
    if (present_ < in_.size()) {
        // While members are still unread, every name the shape asked for is in declared_, so the
        // spelling comparison below misses none. It runs before the forbidden table, and a near
        // match such as "Tag" for "tag" is reported as a spelling. Only the first undeclared
        // member is reported.
        for (auto it = in_.begin(); it != in_.end(); ++it) {
            const QString name = it.key();
            if (declared(name)) continue;
            const QString place = placeOf(name);
            const QString folded = CoreKeys::folded(name);
            for (QStringView member : std::as_const(declared_))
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
    }
    // True only if each member was kept unchanged under its own name. For {"enabled": true,
    // "routeOnly": null} one name is kept out of two members, so a new object with "enabled" alone
    // is returned.
    if (!copied_ && kept_.size() == in_.size()) return in_;
    copy();
    return out_;
}

std::optional<QStringView> Fields::chosen(const QString& value,
                                          std::initializer_list<QStringView> values) {
    for (QStringView known : values)
        if (asciiEqualFolded(value, known)) return known;
    return std::nullopt;
}

// A fraction such as 1.5 fails the truncation test, while 1e3 passes and gives 1000. The bounds
// are compared as doubles, before the conversion.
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

// Relies on the order of Reach: a host on this machine ranks above one on its network. Asking for
// `network` therefore finds both, and asking for `machine` finds only the first.
std::optional<LocalAddress::Names::Found> Fields::local(QStringView host,
                                                        LocalAddress::Reach nearest) const {
    LocalAddress::Names::Found found = reading_.names.find(host);
    if (found.reach < nearest) return std::nullopt;
    return found;
}

void Fields::refuseLocal(const QString& place, const QString& text,
                         const LocalAddress::Names::Found& found) {
    using Found = LocalAddress::Names::Found;
    // A link's server is named by its address alone: the place is the
    // service's, not the link's.
    QString refusal = reading_.link && !place.startsWith(u"extra")
                          ? u"в настройке запрещён локальный адрес «%1»"_s.arg(text)
                          : u"в настройке запрещён локальный адрес «%1» («%2»)"_s.arg(text, place);
    // The ending is formatted on its own and then appended, so a "%1" inside the address already
    // in `refusal` is not replaced by the key.
    if (found.source == Found::Source::machine)
        refusal += u": это имя этой машины"_s;
    else if (found.source == Found::Source::address)
        refusal += u": это адрес этой машины"_s;
    else if (found.source == Found::Source::hosts)
        refusal +=
            u": «dns.hosts» отвечает на это имя адресом этой машины или её сети («%1»)"_s.arg(
                found.key);
    reading_.refuse(refusal);
}

}  // namespace vesk::tunnel::CoreSchema
