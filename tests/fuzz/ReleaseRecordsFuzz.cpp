// The release records' readers on any answer bytes (whatever reads and has
// a written form must read back equal), and the link and video id checks on
// any text.
#include "FeedPage.h"
#include "TitleDetail.h"
#include "TitleWatch.h"
#include "TodayList.h"
#include "TrailerPage.h"
#include "YouTubeID.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

namespace {

template <typename T, typename... Extra>
void roundTrip(const QJsonValue& v, const Extra&... prefersOriginal) {
    const auto read = T::decode(v, prefersOriginal...);
    if (!read) return;
    const QJsonDocument written(read->encode());
    const auto back =
        T::decode(QJsonDocument::fromJson(written.toJson()).object(), prefersOriginal...);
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
            if (const auto page = quelt::TrailerPage::decode(v, prefersOriginal)) {
                if (page->total < page->items.size()) std::abort();
                for (const quelt::TrailerItem& item : page->items) (void)item.video().link();
            }
        }
        roundTrip<quelt::TitleDetail>(v);
        roundTrip<quelt::TitleWatch>(v);
    }
    const QString text = QString::fromUtf8(bytes);
    if (const auto link = quelt::TitleDetail::webLink(text)) {
        if (link->host().isEmpty()) std::abort();
        if (quelt::TitleDetail::webLink(quelt::TitleDetail::linkText(*link)) != link) std::abort();
    }
    if (quelt::YouTubeID::isValid(text) && bytes.size() != 11) std::abort();
    return 0;
}
