// Strict reading of the kit's stored forms and of the release service's
// records, the way a typed decoder reads them: a missing required member, a
// value of the wrong type, a fraction or an out-of-range number where an
// integer is wanted, or an enumeration text that is not one of its raw values
// fails the read. Optional members may be missing or null; present with the
// wrong type they still fail. Members not asked for are ignored.
//
//   StoredForm::Reader r(value, u"notice");
//   Notice n{r.text(u"id"), r.text(u"text"), r.raw<Notice::Level>(u"level")};
//   if (!r.ok()) return std::unexpected(r.error());
//
// After the first failure every read returns a default and the first reason
// is kept. Failures name the record and the key, and a nested record's own
// failure follows its place: "feed.days: [1] day.date: not text".
#pragma once

#include "RawValue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <concepts>
#include <expected>
#include <limits>
#include <optional>
#include <utility>

namespace quelt::StoredForm {

// A JSON number that is a whole value inside T (2.0 counts, 2.5 does not).
std::optional<qint64> wholeNumber(const QJsonValue& v);
// Any JSON number.
std::optional<double> anyNumber(const QJsonValue& v);
template <std::integral T>
std::optional<T> integer(const QJsonValue& v) {
    const auto n = wholeNumber(v);
    if (!n || *n < qint64(std::numeric_limits<T>::min()) ||
        *n > qint64(std::numeric_limits<T>::max()))
        return std::nullopt;
    return T(*n);
}

// Writing a stored form: an absent optional member is left out.
template <typename T>
void put(QJsonObject& o, QLatin1StringView key, const std::optional<T>& value) {
    if (value) o.insert(key, *value);
}

// A list of records, each in its own stored form.
template <typename T>
QJsonArray encodeAll(const QList<T>& items) {
    QJsonArray out;
    for (const T& item : items) out.append(item.encode());
    return out;
}

class Reader {
public:
    // Fails unless the value is an object.
    Reader(const QJsonValue& value, QStringView what);

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    const QJsonObject& object() const { return object_; }
    void fail(QStringView key, QStringView reason);

    // Present: the member exists and is not null.
    bool has(QStringView key) const;

    QString text(QStringView key);
    std::optional<QString> optText(QStringView key);
    bool flag(QStringView key);
    std::optional<bool> optFlag(QStringView key);
    double number(QStringView key);
    std::optional<double> optNumber(QStringView key);
    QStringList texts(QStringView key);
    std::optional<QStringList> optTexts(QStringView key);

    template <std::integral T>
    T integer(QStringView key) {
        return member(
                   key, [&](const QJsonValue& v) { return StoredForm::integer<T>(v); },
                   u"an integer")
            .value_or(T{});
    }
    template <std::integral T>
    std::optional<T> optInteger(QStringView key) {
        return member(
            key, [&](const QJsonValue& v) { return StoredForm::integer<T>(v); }, u"an integer",
            true);
    }

    // An optional member through a reader of its own; a value `reader`
    // refuses (gives nothing for) fails as "not <wanted>".
    template <typename F>
    auto optRead(QStringView key, F&& reader, QStringView wanted)
        -> decltype(reader(QJsonValue{})) {
        return member(key, std::forward<F>(reader), wanted, true);
    }

    template <typename E>
    E raw(QStringView key) {
        return optRaw<E>(key, false).value_or(E{});
    }
    template <typename E>
    std::optional<E> optRaw(QStringView key, bool mayBeAbsent = true) {
        return member(
            key,
            [](const QJsonValue& v) -> std::optional<E> {
                return v.isString() ? fromRawValue<E>(v.toString()) : std::nullopt;
            },
            u"one of its raw texts", mayBeAbsent);
    }

    // A nested record through its own decode(); T must be
    // default-constructible.
    template <typename T>
    T record(QStringView key) {
        return optRecord<T>(key, false).value_or(T{});
    }
    template <typename T>
    std::optional<T> optRecord(QStringView key, bool mayBeAbsent = true) {
        if (!ok()) return std::nullopt;
        if (!has(key)) {
            if (!mayBeAbsent) fail(key, u"missing");
            return std::nullopt;
        }
        auto decoded = T::decode(object_.value(key));
        if (!decoded) {
            fail(key, decoded.error());
            return std::nullopt;
        }
        return std::move(*decoded);
    }

    // An array of records through their decode().
    template <typename T>
    std::optional<QList<T>> optRecords(QStringView key, bool mayBeAbsent = true) {
        return recordList<T>(key, mayBeAbsent);
    }
    // `extra` goes to every record's decode() (a record's choice of name).
    template <typename T, typename... Extra>
    QList<T> records(QStringView key, const Extra&... extra) {
        return recordList<T>(key, false, extra...).value_or(QList<T>{});
    }

private:
    template <typename T, typename... Extra>
    std::optional<QList<T>> recordList(QStringView key, bool mayBeAbsent, const Extra&... extra) {
        if (!ok()) return std::nullopt;
        if (!has(key)) {
            if (!mayBeAbsent) fail(key, u"missing");
            return std::nullopt;
        }
        const QJsonValue v = object_.value(key);
        if (!v.isArray()) {
            fail(key, u"not an array");
            return std::nullopt;
        }
        QList<T> out;
        const QJsonArray items = v.toArray();
        out.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            auto decoded = T::decode(items.at(i), extra...);
            if (!decoded) {
                fail(key, QStringLiteral("[%1] %2").arg(i).arg(decoded.error()));
                return std::nullopt;
            }
            out.append(std::move(*decoded));
        }
        return out;
    }

    // Reads one member with `read`; a missing or null member fails unless it
    // may be absent, a value `read` refuses fails as "not <wanted>".
    template <typename F>
    auto member(QStringView key, F&& read, QStringView wanted, bool mayBeAbsent = false)
        -> decltype(read(QJsonValue{})) {
        if (!ok()) return std::nullopt;
        if (!has(key)) {
            if (!mayBeAbsent) fail(key, u"missing");
            return std::nullopt;
        }
        auto result = read(object_.value(key));
        if (!result) fail(key, QStringLiteral("not ") + wanted.toString());
        return result;
    }

    QJsonObject object_;
    QString what_;
    QString error_;
};

}  // namespace quelt::StoredForm
