// Shared by the fuzz targets of the release and catalogue records: the JSON
// values that the bytes hold, and the rule that whatever a record's reader
// reads must write and read back equal.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace quelt::fuzz {

// The elements of a top-level array, or the one top-level object (an empty
// object when the bytes are no JSON document).
inline QJsonArray jsonValues(const QByteArray& bytes) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    return doc.isArray() ? doc.array() : QJsonArray{doc.object()};
}

// `extra` goes to both reads (a record's choice of name).
template <typename T, typename... Extra>
void roundTrip(const QJsonValue& v, const Extra&... extra) {
    const auto read = T::decode(v, extra...);
    if (!read) return;
    const QByteArray written = QJsonDocument(read->encode()).toJson();
    const auto back = T::decode(QJsonDocument::fromJson(written).object(), extra...);
    if (!back || !(*back == *read)) std::abort();
}

}  // namespace quelt::fuzz
