// The loose profile-document readers on any JSON value.
#include "base/JsonRead.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>

// Parses the bytes as JSON and passes each element of a top-level array, or one object, through
// the loose readers. Their results are dropped, so a run fails only if a reader itself does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // Bytes that do not parse give a document whose object() is empty, so the loop still runs
    // once, on {}.
    QJsonArray values = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
    for (const QJsonValue& v : values) {
        (void)quelt::JsonRead::number(v);
        (void)quelt::JsonRead::integer(v);
        (void)quelt::JsonRead::integer64(v);
        (void)quelt::JsonRead::flag(v);
        (void)quelt::JsonRead::nonEmptyText(v);
        (void)quelt::JsonRead::texts(v);
        if (v.isObject())
            for (const QString& key : v.toObject().keys())
                (void)quelt::JsonRead::integer(v.toObject(), key);
    }
    return 0;
}
