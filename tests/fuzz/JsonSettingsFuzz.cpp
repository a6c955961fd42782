// The JSON settings format on any file: every value it reads is written back
// as the same value, a stored list of texts is read strictly, and a file read
// through QSettings keeps every setting it holds when another one is written.
#include "base/JsonSettings.h"

#include "FuzzSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace quelt;

using quelt::fuzz::check;
using quelt::fuzz::writeInput;

// What the format reads, it writes back unchanged; a list reads as texts
// only when every element is a text.
void value(const QJsonValue& json) {
    const QVariant read = JsonSettings::fromJson(json);
    check(JsonSettings::fromJson(JsonSettings::toJson(read)) == read);
    const QStringList texts = JsonSettings::texts(read);
    bool allTexts = json.isArray();
    for (const QJsonValue& element : json.toArray()) allTexts = allTexts && element.isString();
    if (allTexts) {
        check(texts.size() == json.toArray().size());
        for (qsizetype i = 0; i < texts.size(); ++i)
            check(texts[i] == json.toArray()[i].toString());
    } else {
        check(texts.isEmpty());
    }
}

// A key QSettings can name as it stands: it strips slashes at either end and
// joins repeated ones in the keys it is asked for.
bool nameable(const QString& key) {
    return !key.isEmpty() && !key.startsWith(u'/') && !key.endsWith(u'/') && !key.contains(u"//");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir(quelt::fuzz::scratchTemplate());
    static const QString path = dir.filePath(QStringLiteral("settings.json"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    const bool parsed = error.error == QJsonParseError::NoError;
    if (doc.isArray()) {
        value(doc.array());
        for (const QJsonValue& v : doc.array()) value(v);
    } else if (doc.isObject()) {
        value(doc.object());
        for (const QJsonValue& v : doc.object()) value(v);
    }

    writeInput(path, bytes);
    const QJsonObject stored = doc.object();
    {
        const auto settings = JsonSettings::open(path);
        const bool readable = bytes.trimmed().isEmpty() || (parsed && doc.isObject());
        check((settings->status() == QSettings::NoError) == readable);
        if (!readable) return 0;
        for (auto it = stored.begin(); it != stored.end(); ++it)
            if (nameable(it.key()))
                check(settings->value(it.key()) == JsonSettings::fromJson(it.value()));
        // Writing one setting rewrites the whole file: the others stay.
        settings->setValue(QStringLiteral("fuzz/written"), 7);
        settings->sync();
        check(settings->status() == QSettings::NoError);
    }
    const auto again = JsonSettings::open(path);
    check(again->status() == QSettings::NoError);
    check(again->value(QStringLiteral("fuzz/written")) == QVariant(qlonglong(7)));
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (nameable(it.key()) && it.key() != u"fuzz/written")
            check(again->value(it.key()) == JsonSettings::fromJson(it.value()));
    return 0;
}
