// The release records' readers on any answer bytes; whatever reads must
// write and read back to an equal value.
#include "FeedPage.h"
#include "TodayList.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

namespace {

template <typename T>
void roundTrip(const QJsonValue& v, bool prefersOriginal) {
    const auto read = T::decode(v, prefersOriginal);
    if (!read) return;
    const QJsonDocument written(read->encode());
    const auto back = T::decode(QJsonDocument::fromJson(written.toJson()).object(), prefersOriginal);
    if (!back || !(*back == *read)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    const QJsonArray values = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
    for (const QJsonValue& v : values) {
        for (bool prefersOriginal : {false, true}) {
            roundTrip<quelt::ReleaseEvent>(v, prefersOriginal);
            roundTrip<quelt::FeedDay>(v, prefersOriginal);
            roundTrip<quelt::FeedPage>(v, prefersOriginal);
            roundTrip<quelt::TodayList>(v, prefersOriginal);
        }
    }
    return 0;
}
