// VeskJSON::fromData as it was first written: Qt's reader, then the tree
// converted. The fast reader is checked against it, value for value and
// error for error.
#pragma once

#include "vesk/VeskJSON.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

#include <cstring>
#include <expected>
#include <string>

namespace quelt::test {

inline std::expected<VeskJSON, QJsonParseError> veskJSONByQt(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson('[' + data + ']', &error);
    if (error.error != QJsonParseError::NoError) {
        error.offset = std::max(0, error.offset - 1);
        return std::unexpected(error);
    }
    const QJsonArray array = document.array();
    if (array.size() != 1) {
        QJsonParseError wrongCount{};
        wrongCount.offset = 0;
        wrongCount.error = QJsonParseError::IllegalValue;
        return std::unexpected(wrongCount);
    }
    return VeskJSON::fromAny(QVariant::fromValue(array.at(0)));
}

// Exactly the same tree: same case everywhere, numbers bit for bit, texts
// unit for unit (no canonical equivalence), keys alike.
inline bool sameJSON(const VeskJSON& a, const VeskJSON& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case VeskJSON::Kind::number: {
            const double x = *a.num(), y = *b.num();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case VeskJSON::Kind::string:
            return *a.str() == *b.str();
        case VeskJSON::Kind::array: {
            const VeskJSON::Array x = a.arr(), y = b.arr();
            if (x.size() != y.size()) return false;
            for (qsizetype i = 0; i < x.size(); ++i)
                if (!sameJSON(x[i], y[i])) return false;
            return true;
        }
        case VeskJSON::Kind::object: {
            const VeskJSON::Object x = *a.obj(), y = *b.obj();
            if (x.size() != y.size()) return false;
            for (auto i = x.cbegin(), j = y.cbegin(); i != x.cend(); ++i, ++j)
                if (i.key() != j.key() || !sameJSON(i.value(), j.value())) return false;
            return true;
        }
        default:
            return a == b;
    }
}

// Both reads alike: the same tree, or the same error at the same place.
inline bool sameRead(const std::expected<VeskJSON, QJsonParseError>& a,
                     const std::expected<VeskJSON, QJsonParseError>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (a) return sameJSON(*a, *b);
    return a.error().error == b.error().error && a.error().offset == b.error().offset;
}

// For failure messages: the value written back, or the error and its place.
inline std::string describe(const std::expected<VeskJSON, QJsonParseError>& read) {
    if (read) return read->data().toStdString();
    return "error " + std::to_string(read.error().error) + " at " +
           std::to_string(read.error().offset);
}

}  // namespace quelt::test
