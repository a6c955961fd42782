// The service's cinema title answers on any bytes: nothing may crash, years
// and running times stay positive, every episode fact sits under its own key
// and keeps only the service's own stills, and mixing never invents a card.
#include "vesk/PlayEpisode.h"
#include "vesk/VeskJSON.h"
#include "vesk/VeskPictures.h"
#include "vesk/VeskTitleParse.h"
#include "vesk/VeskTitleWords.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value =
        quelt::VeskJSON::fromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!value) return 0;
    using namespace quelt;

    if (const auto page = VeskTitleParse::detail(*value)) {
        if ((page->year && *page->year <= 0) || (page->runtime && *page->runtime <= 0))
            __builtin_trap();
        if (page->age && page->age->isEmpty()) __builtin_trap();
        (void)page->shikimoriID();
        (void)VeskTitleWords::score(page->rating);
        (void)page->posterPath(320);
    }
    const auto facts = VeskTitleParse::episodeInfo(*value);
    for (auto it = facts.constBegin(); it != facts.constEnd(); ++it) {
        if (it.key() != (PlayEpisode{.season = it->season, .num = it->num}).key()) __builtin_trap();
        if (it->still && !VeskPictures::isOurs(*it->still)) __builtin_trap();
    }
    const auto page = VeskTitleParse::page(*value);
    const auto mixed = VeskTitleParse::mixKinds(page.rows, {QStringLiteral("movie")}, 1000);
    if (mixed.size() != page.rows.size()) __builtin_trap();
    (void)VeskTitleParse::video(page.rows);
    (void)VeskTitleParse::because(*value);
    for (const auto& item : VeskTitleParse::continueItems(*value)) (void)item.brief().posterPath();
    return 0;
}
