// Equality of the reader's records: texts compare under canonical
// equivalence (the service sends names both precomposed and decomposed),
// numbers as numbers (a NaN rating equals nothing), optionals and lists
// element by element.
#pragma once

#include "base/TextKit.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelt::ReadEquality {

inline bool same(const QString& a, const QString& b) {
    return TextKit::canonicallyEqual(a, b);
}

template <typename T>
bool same(const T& a, const T& b) {
    return a == b;
}

template <typename T>
bool same(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || same(*a, *b);
}

template <typename T>
bool same(const QList<T>& a, const QList<T>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

}  // namespace quelt::ReadEquality
