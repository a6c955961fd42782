// The release records' readers on any answer bytes (whatever reads and has
// a written form must read back equal), and the link and video id checks on
// any text.
#include "RecordRoundTrip.h"
#include "releases/FeedPage.h"
#include "releases/TitleDetail.h"
#include "releases/TitleWatch.h"
#include "releases/TodayList.h"
#include "releases/TrailerPage.h"
#include "releases/YouTubeID.h"

using quelt::fuzz::roundTrip;

// Each JSON value found in the input goes through the record readers twice, once per setting of
// prefersOriginal, while TitleDetail and TitleWatch take no such setting and run once. The whole
// input is then read again as plain text for the link and id checks. A broken rule calls
// std::abort, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QJsonValue& v : quelt::fuzz::jsonValues(bytes)) {
        for (bool prefersOriginal : {false, true}) {
            roundTrip<quelt::ReleaseEvent>(v, prefersOriginal);
            roundTrip<quelt::FeedDay>(v, prefersOriginal);
            roundTrip<quelt::FeedPage>(v, prefersOriginal);
            roundTrip<quelt::TodayList>(v, prefersOriginal);
            // Decoded only, with no round trip: total may exceed the items held, but must not be
            // less.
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
    // Compares raw bytes, not characters: eleven characters with one two-byte letter make 12
    // bytes, so accepting them would abort.
    if (quelt::YouTubeID::isValid(text) && bytes.size() != 11) std::abort();
    return 0;
}
