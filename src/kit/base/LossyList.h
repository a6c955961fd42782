// The lenient list of the release records: a JSON array whose elements are
// read one by one, keeping those that read, in order, and stepping over the
// rest, so that one malformed release never spoils an answer. Only a value
// that is not an array fails.
#pragma once

#include "base/StoredForm.h"

#include <QList>

namespace quelt {

// How one element is read: a record's own decode(), or the strict reading of
// a plain string or integer.
template <typename T>
struct JsonElement {
    template <typename... Extra>
    static auto decode(const QJsonValue& v, const Extra&... extra) {
        return T::decode(v, extra...);
    }
};

template <>
struct JsonElement<QString> {
    static std::expected<QString, QString> decode(const QJsonValue& v) {
        if (!v.isString()) return std::unexpected(QStringLiteral("not text"));
        return v.toString();
    }
};

template <>
struct JsonElement<qint64> {
    static std::expected<qint64, QString> decode(const QJsonValue& v) {
        if (auto n = StoredForm::wholeNumber(v)) return *n;
        return std::unexpected(QStringLiteral("not an integer"));
    }
};

template <typename T>
struct LossyList {
    QList<T> items;

    bool operator==(const LossyList&) const = default;

    // `extra` goes to every element's reader (a record's choice of name).
    template <typename... Extra>
    static std::expected<LossyList, QString> decode(const QJsonValue& v, const Extra&... extra) {
        if (!v.isArray()) return std::unexpected(QStringLiteral("not an array"));
        const QJsonArray array = v.toArray();
        LossyList out;
        out.items.reserve(array.size());
        for (const QJsonValue& element : array) {
            auto item = JsonElement<T>::decode(element, extra...);
            if (item) out.items.append(std::move(*item));
        }
        return out;
    }

    // An optional member of a record: missing or null gives no items, a
    // value that is not an array fails the record's reader.
    template <typename... Extra>
    static QList<T> member(StoredForm::Reader& r, QStringView key, const Extra&... extra) {
        const auto read = [&](const QJsonValue& v) -> std::optional<QList<T>> {
            auto list = decode(v, extra...);
            if (!list) return std::nullopt;
            return std::move(list->items);
        };
        return r.optRead(key, read, u"an array").value_or(QList<T>{});
    }
};

}  // namespace quelt
