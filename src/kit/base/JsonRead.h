// Loose readers of the service's profile document and game records, where
// numbers and booleans share one representation: a number field accepts
// true/false as 1/0 and a boolean field accepts the numbers 1 and 0. Text is
// read only from JSON strings. Keys are compared exactly.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelt::JsonRead {

// Any JSON number, or true (1) / false (0).
std::optional<double> number(const QJsonValue& v);
// A number truncated toward zero; NaN, infinities and values outside the
// integer type give nothing.
std::optional<int> integer(const QJsonValue& v);
std::optional<qint64> integer64(const QJsonValue& v);
// true/false, or exactly the numbers 1 and 0.
std::optional<bool> flag(const QJsonValue& v);
// A JSON string (possibly empty).
std::optional<QString> text(const QJsonValue& v);
// A JSON string with at least one character.
std::optional<QString> nonEmptyText(const QJsonValue& v);
// The strings of an array, other entries skipped; nothing when not an array.
std::optional<QStringList> texts(const QJsonValue& v);

inline std::optional<double> number(const QJsonObject& o, QStringView key) {
    return number(o.value(key));
}
inline std::optional<int> integer(const QJsonObject& o, QStringView key) {
    return integer(o.value(key));
}
inline std::optional<qint64> integer64(const QJsonObject& o, QStringView key) {
    return integer64(o.value(key));
}
inline std::optional<bool> flag(const QJsonObject& o, QStringView key) {
    return flag(o.value(key));
}
inline std::optional<QString> text(const QJsonObject& o, QStringView key) {
    return text(o.value(key));
}
inline std::optional<QString> nonEmptyText(const QJsonObject& o, QStringView key) {
    return nonEmptyText(o.value(key));
}
inline std::optional<QStringList> texts(const QJsonObject& o, QStringView key) {
    return texts(o.value(key));
}

}  // namespace quelt::JsonRead
