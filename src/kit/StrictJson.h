// Strict readers of stored forms and release records, the reading of a typed
// decoder: a required key that is missing or null fails, a value of the wrong
// type fails, an integer field refuses fractions (5.5) and numbers beyond 64
// bits, a boolean field refuses 1 and 0, text comes only from strings. An
// optional key that is missing or null reads as nothing; present with the
// wrong type it still fails. Failures are texts that name the key path, as
// "days[1].date: expected a string".
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <expected>
#include <optional>

namespace quelt::StrictJson {

template <typename T>
using Result = std::expected<T, QString>;

// Missing (undefined) and null count alike.
inline bool isAbsent(const QJsonValue& v) {
    return v.isUndefined() || v.isNull();
}

// A JSON number with an integral value inside 64 bits (5.0 gives 5).
std::optional<qint64> asInt64(const QJsonValue& v);
// Any JSON number.
std::optional<double> asDouble(const QJsonValue& v);

// Required values: absent or of another type fail.
Result<qint64> int64(const QJsonObject& o, QStringView key);
Result<double> number(const QJsonObject& o, QStringView key);
Result<bool> flag(const QJsonObject& o, QStringView key);
Result<QString> text(const QJsonObject& o, QStringView key);

// Optional values: absent gives nothing, another type fails.
Result<std::optional<qint64>> optionalInt64(const QJsonObject& o, QStringView key);
Result<std::optional<double>> optionalNumber(const QJsonObject& o, QStringView key);
Result<std::optional<bool>> optionalFlag(const QJsonObject& o, QStringView key);
Result<std::optional<QString>> optionalText(const QJsonObject& o, QStringView key);

// The value as an object, or the failure "expected an object".
Result<QJsonObject> object(const QJsonValue& v);
Result<QJsonArray> array(const QJsonValue& v);

// Failure texts, so that every reader words them alike.
QString missing(QStringView key);
QString wrongType(QStringView key, QStringView expected);
// A value of the right type that a record's own rule refuses.
QString corrupted(QStringView key, QStringView description);
// A failure inside a nested value, prefixed with the key or index it sits at.
QString nested(QStringView key, const QString& failure);
QString nested(qsizetype index, const QString& failure);

}  // namespace quelt::StrictJson
