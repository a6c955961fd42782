/*
 * Converts single JSON values to optional C++ values, with an empty optional for a value of the
 * wrong kind. The integer readers build on the number reader and so also take booleans; the others
 * test the JSON type themselves, and no reader parses numbers out of strings.
 */
#include "base/JsonRead.h"

#include "base/Numbers.h"

#include <cmath>

namespace quelt::JsonRead {

std::optional<double> number(const QJsonValue& v) {
    if (v.isBool()) return v.toBool() ? 1.0 : 0.0;
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::isnan(d)) return std::nullopt;
        return d;
    }
    return std::nullopt;
}

std::optional<int> integer(const QJsonValue& v) {
    const auto d = number(v);
    return d ? Numbers::truncInRange<int>(*d) : std::nullopt;
}

std::optional<qint64> integer64(const QJsonValue& v) {
    const auto d = number(v);
    return d ? Numbers::truncInRange<qint64>(*d) : std::nullopt;
}

// Stricter than number(): 2 or 0.5 is a number but gives no flag.
std::optional<bool> flag(const QJsonValue& v) {
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d == 1.0) return true;
        if (d == 0.0) return false;
    }
    return std::nullopt;
}

std::optional<QString> text(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

std::optional<QString> nonEmptyText(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    QString s = v.toString();
    if (s.isEmpty()) return std::nullopt;
    return s;
}

// An array without strings gives an empty list, which callers can tell from the empty optional of
// a value that is no array.
std::optional<QStringList> texts(const QJsonValue& v) {
    if (!v.isArray()) return std::nullopt;
    QStringList out;
    for (const QJsonValue& item : v.toArray())
        if (item.isString()) out.append(item.toString());
    return out;
}

}  // namespace quelt::JsonRead
