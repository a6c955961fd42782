// Typed records on a JSON wire: a record names each field once, beside the
// member it fills, and every record is written and read here in one way.
// Reading is as strict as a stored form's: a required field that is missing
// or null, a value of another type, a fraction where an integer is wanted or
// a text that is none of an enumeration's raw texts refuses the whole record,
// naming the field ("actions[1].enabled"). An optional field may be missing
// or null; present with another type it still refuses. Members a record does
// not name are ignored, so a newer peer may add fields.
//
//   struct OpenPage {
//       QUrl url;
//       static constexpr auto fields() { return std::tuple{field(&OpenPage::url, "url")}; }
//   };
//   JsonRecord::encode(OpenPage{url})            → {"url": "https://…"}
//   JsonRecord::decode<OpenPage>(QJsonObject{})  → unexpected("url")
#pragma once

#include "RawValue.h"
#include "base/StoredForm.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <concepts>
#include <expected>
#include <optional>
#include <tuple>
#include <type_traits>

namespace quelt::JsonRecord {

template <typename R, typename T>
struct Field {
    T R::*member;
    const char* name;  // ASCII
    // An optional member without a value is written as null, not left out.
    bool nullWhenAbsent = false;
};

template <typename R, typename T>
constexpr Field<R, T> field(T R::*member, const char* name) {
    return {member, name};
}

// An optional field that a peer expects to find, null when it has no value.
template <typename R, typename T>
constexpr Field<R, std::optional<T>> nullableField(std::optional<T> R::*member, const char* name) {
    return {member, name, true};
}

// A record lists its fields, in order, as `static constexpr auto fields()`.
template <typename R>
concept Record = std::is_default_constructible_v<R> && requires {
    R::fields();
};

// Where a refusal lies inside a value: empty for the value itself.
using Place = QString;

inline Place placeIn(const Place& outer, const Place& inner) {
    if (inner.isEmpty()) return outer;
    if (inner.startsWith(u'[')) return outer + inner;
    return outer + u'.' + inner;
}

// How one type of value is written and read; a read that refuses names the
// place inside the value (empty: the value itself).
template <typename T>
struct Value;

// A text, a boolean or a number: the JSON value of its own type.
template <typename T>
requires std::same_as<T, QString> || std::same_as<T, bool> || std::same_as<T, double>
struct Value<T> {
    static QJsonValue write(const T& v) { return v; }
    static std::expected<T, Place> read(const QJsonValue& v) {
        if (v.type() != QJsonValue(T{}).type()) return std::unexpected(Place());
        return v.toVariant().value<T>();
    }
};

template <typename T>
requires std::integral<T> &&(!std::same_as<T, bool>)struct Value<T> {
    static QJsonValue write(T v) { return qint64(v); }
    static std::expected<T, Place> read(const QJsonValue& v) {
        const std::optional<T> n = StoredForm::integer<T>(v);
        if (!n) return std::unexpected(Place());
        return *n;
    }
};

// An address travels as its fully encoded text and is read strictly: a text
// that is no address is refused (an invalid QUrl would be written as an empty
// text and read back as another address). The empty text is the empty address.
// What is read is the address as its fully encoded text reads: QUrl keeps a
// character as it was given where encoding it changes nothing ("#" inside a
// fragment), so an address passed on is the one its reader took.
template <>
struct Value<QUrl> {
    static QJsonValue write(const QUrl& v) { return v.toString(QUrl::FullyEncoded); }
    static std::expected<QUrl, Place> read(const QJsonValue& v) {
        if (!v.isString()) return std::unexpected(Place());
        const QUrl url(v.toString(), QUrl::StrictMode);
        if (!url.isValid() && !url.isEmpty()) return std::unexpected(Place());
        return QUrl(url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    }
};

// Any JSON value, null included.
template <>
struct Value<QJsonValue> {
    static QJsonValue write(const QJsonValue& v) { return v; }
    static std::expected<QJsonValue, Place> read(const QJsonValue& v) { return v; }
};

template <typename E>
requires std::is_enum_v<E>
struct Value<E> {
    static QJsonValue write(E v) { return rawValue(v); }
    static std::expected<E, Place> read(const QJsonValue& v) {
        const std::optional<E> known = v.isString() ? fromRawValue<E>(v.toString()) : std::nullopt;
        if (!known) return std::unexpected(Place());
        return *known;
    }
};

template <typename T>
struct Value<QList<T>> {
    static QJsonValue write(const QList<T>& v) {
        QJsonArray out;
        for (const T& item : v) out.append(Value<T>::write(item));
        return out;
    }
    static std::expected<QList<T>, Place> read(const QJsonValue& v) {
        if (!v.isArray()) return std::unexpected(Place());
        const QJsonArray items = v.toArray();
        QList<T> out;
        out.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            std::expected<T, Place> item = Value<T>::read(items.at(i));
            if (!item)
                return std::unexpected(placeIn(u'[' + QString::number(i) + u']', item.error()));
            out.append(std::move(*item));
        }
        return out;
    }
};

template <Record R>
struct Value<R>;

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
QJsonValue writeField(const T& value) {
    return Value<T>::write(value);
}

// A field's value read from its member; Null stands for absent, except
// where any value is wanted.
template <typename T>
std::optional<Place> readField(T& value, const QJsonValue& raw, const QString& name) {
    constexpr bool absentMayBe = IsOptional<T>::value;
    using Inner = typename std::conditional_t<absentMayBe, T, std::optional<T>>::value_type;
    if (raw.isUndefined() || (raw.isNull() && !std::same_as<Inner, QJsonValue>)) {
        if constexpr (absentMayBe) {
            value.reset();
            return std::nullopt;
        } else {
            return name;
        }
    }
    std::expected<Inner, Place> read = Value<Inner>::read(raw);
    if (!read) return placeIn(name, read.error());
    value = std::move(*read);
    return std::nullopt;
}

template <typename R, typename T>
void put(QJsonObject& out, const R& record, const Field<R, T>& field) {
    const T& value = record.*(field.member);
    if constexpr (IsOptional<T>::value) {
        if (value)
            out.insert(QLatin1StringView(field.name), writeField(*value));
        else if (field.nullWhenAbsent)
            out.insert(QLatin1StringView(field.name), QJsonValue::Null);
    } else {
        out.insert(QLatin1StringView(field.name), writeField(value));
    }
}

template <typename R, typename T>
void take(std::optional<Place>& refused, R& record, const QJsonObject& object,
          const Field<R, T>& field) {
    if (refused) return;
    const QString name = QString::fromLatin1(field.name);
    refused = readField(record.*(field.member), object.value(name), name);
}

template <Record R>
QJsonObject encode(const R& record) {
    QJsonObject out;
    std::apply([&](const auto&... field) { (put(out, record, field), ...); }, R::fields());
    return out;
}

template <Record R>
std::expected<R, Place> decode(const QJsonObject& object) {
    R record;
    std::optional<Place> refused;
    std::apply([&](const auto&... field) { (take(refused, record, object, field), ...); },
               R::fields());
    if (refused) return std::unexpected(*refused);
    return record;
}

template <Record R>
struct Value<R> {
    static QJsonValue write(const R& v) { return encode(v); }
    static std::expected<R, Place> read(const QJsonValue& v) {
        if (!v.isObject()) return std::unexpected(Place());
        return decode<R>(v.toObject());
    }
};

}  // namespace quelt::JsonRecord
