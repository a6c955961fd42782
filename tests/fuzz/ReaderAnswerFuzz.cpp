// The service's reader answers on any bytes: nothing may crash, every read
// item keeps its required fields, and a mark read from an answer survives its
// own stored form.
#include "vesk/ReadParse.h"
#include "vesk/ReadText.h"
#include "vesk/VeskJSON.h"

#include <cstdint>

// Reads one parsed value as a home page, a title, a chapter body and a search result in turn,
// whatever it resembles, and traps when a reader or a text helper working on its result breaks a
// rule. Only the title is optional; the other readers return a result for any value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value =
        quelt::VeskJSON::fromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!value) return 0;
    using namespace quelt;

    const ReadHome home = ReadParse::home(*value);
    for (const ReadMark& mark : home.cont) {
        const auto stored = ReadMark::decode(mark.encode());
        if (!stored || !(*stored == mark)) __builtin_trap();
        const double share = ReadText::markShare(mark, mark.page);
        if (share < 0 || share > 1) __builtin_trap();
    }
    if (const auto title = ReadParse::title(*value)) {
        for (const QString& genre : title->title.genres)
            if (genre.isEmpty()) __builtin_trap();
        // Grouping must keep the chapter count: five chapters split into volumes of three and two
        // add up to five, while one lost or listed twice changes the sum.
        qsizetype grouped = 0;
        for (const auto& volume : ReadText::volumes(title->title.chapters))
            grouped += volume.chapters.size();
        if (grouped != title->title.chapters.size()) __builtin_trap();
        (void)ReadText::numberedPerVolume(title->title.chapters);
        for (const ReadChapter& chapter : title->title.chapters) (void)ReadText::split(chapter.key);
        (void)ReadText::enc(title->title.item.slug);
    }
    const ChapterBody body = ReadParse::body(*value);
    // Pages and blocks are either absent or non-empty, so a present list holds at least one
    // element.
    if (body.pages && body.pages->isEmpty()) __builtin_trap();
    if (body.blocks && body.blocks->isEmpty()) __builtin_trap();
    (void)body.pictures();
    for (const ReadItem& item : ReadParse::search(*value))
        if (item.ch && (item.ch->isEmpty() || *item.ch == QStringLiteral("null"))) __builtin_trap();
    return 0;
}
