/*
 * Builds the reader's records from parsed JSON with small functions that nest: title and the list
 * readers rest on item, and item reads the mark inside it. A record reader gives nullopt when its
 * value is not an object with members or lacks a required field. The loops over lists skip such an
 * element, so a list keeps the answer's order but may be shorter. home and body refuse nothing and
 * give an empty result instead.
 */
#include "vesk/ReadParse.h"

#include "base/TextKit.h"

using namespace Qt::StringLiterals;

namespace quelt::ReadParse {

namespace {

// An object with at least one member; an empty object counts as any other
// kind (no required field can be in it anyway).
bool isObject(const VeskJSON::Optional& value) {
    const auto members = value.obj();
    return members && !members->isEmpty();
}

std::optional<QString> unlessBlank(std::optional<QString> text) {
    // Trimming serves the test only: a text that passes is returned with its outer blanks intact.
    if (!text || TextKit::trimBlanks(*text).isEmpty()) return std::nullopt;
    return text;
}

std::optional<ReadChapter> chapter(const VeskJSON& value) {
    if (!isObject(value)) return std::nullopt;
    auto key = value["key"].str();
    // The key is the chapter's id, so a chapter without one is dropped; an empty text still
    // passes.
    if (!key) return std::nullopt;
    return ReadChapter{
        .i = value["i"].int_().value_or(0),
        .key = std::move(*key),
        .v = value["v"].str().value_or(QString()),
        .n = value["n"].str().value_or(QString()),
        .name = value["name"].str().value_or(QString()),
        .opens = unlessBlank(value["opens"].str()),
        .team = unlessBlank(value["team"].str()),
    };
}

std::optional<AnimeOf> animeLink(const VeskJSON& value) {
    if (!isObject(value)) return std::nullopt;
    const auto titleID = value["titleId"].int_();
    if (!titleID) return std::nullopt;
    return AnimeOf{*titleID, value["v"].int_().value_or(0), value["name"].str().value_or(QString()),
                   value["label"].str().value_or(QString())};
}

// Chooses the block by the text in k. An unknown k drops the block, while a paragraph without runs
// and a heading without text stay as empty blocks.
std::optional<ReadBlock> block(const VeskJSON& value) {
    if (!isObject(value)) return std::nullopt;
    const auto kind = value["k"].str();
    if (!kind) return std::nullopt;
    if (*kind == u"p"_s) {
        QList<ReadRun> runs;
        for (const VeskJSON& run : value["r"].arr()) {
            if (!isObject(run)) {
                // A run that is not an object keeps its place as an empty, unstyled run instead of
                // being dropped.
                runs.append(ReadRun{});
                continue;
            }
            // Only the number 1 switches a style on; a missing value or a 2 leaves the run plain.
            runs.append(ReadRun{run["s"].str().value_or(QString()), run["b"].int_() == 1,
                                run["i"].int_() == 1});
        }
        return ReadBlock::p(std::move(runs));
    }
    if (*kind == u"h"_s) return ReadBlock::h(value["s"].str().value_or(QString()));
    if (*kind == u"img"_s) {
        auto src = value["src"].str();
        // A picture has nothing to show without src, so it gets no empty default as a heading
        // does.
        if (!src) return std::nullopt;
        return ReadBlock::img(std::move(*src));
    }
    if (*kind == u"hr"_s) return ReadBlock::hr();
    return std::nullopt;
}

}  // namespace

std::optional<ReadMark> mark(const VeskJSON::Optional& value) {
    if (!isObject(value)) return std::nullopt;
    auto shelf = value["shelf"].str();
    auto slug = value["slug"].str();
    auto key = value["key"].str();
    // Shelf and slug name the title and key the chapter, so lacking one of them refuses the mark.
    if (!shelf || !slug || !key) return std::nullopt;
    // A missing ch becomes 1, the first ordinal, while the other numbers become 0; a total of 0
    // makes ReadText::markShare answer 0.
    return ReadMark{
        .shelf = std::move(*shelf),
        .slug = std::move(*slug),
        .name = value["name"].str().value_or(QString()),
        .cover = value["cover"].str().value_or(QString()),
        .type = value["type"].str().value_or(QString()),
        .key = std::move(*key),
        .ch = value["ch"].int_().value_or(1),
        .total = value["total"].int_().value_or(0),
        .page = value["page"].int_().value_or(0),
        .fresh = value["fresh"].int_().value_or(0),
        .at = value["at"].long_().value_or(0),
    };
}

std::optional<ReadItem> item(const VeskJSON::Optional& value) {
    if (!isObject(value)) return std::nullopt;
    auto shelf = value["shelf"].str();
    auto slug = value["slug"].str();
    if (!shelf || !slug) return std::nullopt;

    std::optional<qint64> year = value["year"].int_();
    // A year below 1 counts as unknown: 0 becomes absent, 1 stays.
    if (year && *year < 1) year.reset();
    std::optional<QString> ch = value["ch"].str();  // a JSON null has no text
    // The word null sent as text counts as absent too. A ch of spaces is kept, unlike from, which
    // goes through unlessBlank.
    if (ch && (ch->isEmpty() || *ch == u"null"_s)) ch.reset();
    // A mark that mark() refuses leaves the item in place, only without a reading position.
    return ReadItem{
        .shelf = std::move(*shelf),
        .slug = std::move(*slug),
        .name = value["name"].str().value_or(QString()),
        .orig = value["orig"].str().value_or(QString()),
        .cover = value["cover"].str().value_or(QString()),
        .type = value["type"].str().value_or(QString()),
        .age = value["age"].int_().value_or(0),
        .rating = value["rating"].num().value_or(0),
        .votes = value["votes"].int_().value_or(0),
        .year = year,
        .status = value["status"].str().value_or(QString()),
        .from = unlessBlank(value["from"].str()),
        .mark = mark(value["mark"]),
        .ch = std::move(ch),
        .chAt = value["chAt"].long_().value_or(0),
    };
}

// Duplicates are kept, and a refused element leaves no gap.
QList<ReadItem> items(const VeskJSON::Optional& value) {
    QList<ReadItem> result;
    for (const VeskJSON& element : value.arr())
        if (auto read = item(element)) result.append(std::move(*read));
    return result;
}

QList<ReadChapter> chapters(const VeskJSON::Optional& value) {
    QList<ReadChapter> result;
    for (const VeskJSON& element : value.arr())
        if (auto read = chapter(element)) result.append(std::move(*read));
    return result;
}

QList<AnimeOf> anime(const VeskJSON::Optional& value) {
    QList<AnimeOf> result;
    for (const VeskJSON& element : value.arr())
        if (auto read = animeLink(element)) result.append(std::move(*read));
    return result;
}

ReadHome home(const VeskJSON& answer) {
    if (!isObject(answer)) return ReadHome::empty();
    ReadHome shelves;
    // This shelf holds marks, so it cannot go through items() like the others.
    for (const VeskJSON& element : answer["cont"].arr())
        if (auto read = mark(element)) shelves.cont.append(std::move(*read));
    shelves.saved = items(answer["saved"]);
    shelves.hot = items(answer["hot"]);
    shelves.fresh = items(answer["fresh"]);
    shelves.season = items(answer["season"]);
    shelves.manhwa = items(answer["manhwa"]);
    shelves.ranobe = items(answer["ranobe"]);
    shelves.legends = items(answer["legends"]);
    shelves.newbies = items(answer["newbies"]);
    shelves.manga = items(answer["manga"]);
    return shelves;
}

std::optional<ReadTitleAnswer> title(const VeskJSON& answer) {
    if (!isObject(answer)) return std::nullopt;
    const VeskJSON::Optional t = answer["title"];
    // The item's fields lie in the same object as the page's own, so t is read by item() first and
    // again below for the rest. If item() refuses it, the whole answer is refused, even when it
    // has a mark.
    auto read = item(t);
    if (!read) return std::nullopt;

    ReadTitleAnswer result;
    result.title.item = std::move(*read);
    result.title.uploaded = t["uploaded"].int_().value_or(0);
    result.title.about = t["about"].str().value_or(QString());
    for (const VeskJSON& genre : t["genres"].arr()) {
        if (genre.kind() != VeskJSON::Kind::object) continue;
        // Genres are objects with a name, and an empty name is skipped.
        if (auto name = genre["name"].str(); name && !name->isEmpty())
            result.title.genres.append(std::move(*name));
    }
    // Authors are plain texts, and an empty one is kept.
    for (const VeskJSON& author : t["authors"].arr())
        if (auto name = author.str()) result.title.authors.append(std::move(*name));
    result.title.licensed = t["licensed"].flag();
    result.title.chapters = chapters(t["chapters"]);
    // Read from beside the title, not from inside it, so it may differ from the mark held by
    // result.title.item.
    result.mark = mark(answer["mark"]);
    result.saved = answer["saved"].flag();
    // The kind is tested here because anime() gives an empty list for a missing value as well. An
    // array with no usable link still yields a present, empty list.
    if (const VeskJSON::Optional links = answer["anime"];
        links && links->kind() == VeskJSON::Kind::array)
        result.anime = anime(links);
    return result;
}

ChapterBody body(const VeskJSON& answer) {
    ChapterBody result;
    if (!isObject(answer)) return result;

    QList<PageImg> pages;
    for (const VeskJSON& page : answer["pages"].arr()) {
        if (!isObject(page)) continue;
        auto src = page["src"].str();
        // Only src is required; a missing width or height becomes 0.
        if (!src) continue;
        pages.append(
            PageImg{std::move(*src), page["w"].int_().value_or(0), page["h"].int_().value_or(0)});
    }
    // Assigned only when something was read, so an empty array, a missing one and one with no
    // usable page all leave the same result. The blocks below follow the same rule.
    if (!pages.isEmpty()) result.pages = std::move(pages);

    QList<ReadBlock> blocks;
    for (const VeskJSON& element : answer["blocks"].arr())
        if (auto read = block(element)) blocks.append(std::move(*read));
    if (!blocks.isEmpty()) result.blocks = std::move(blocks);

    // Only an empty text is ignored here; one of spaces is kept, whereas a chapter's opens loses
    // it through unlessBlank.
    if (auto opens = answer["opens"].str(); opens && !opens->isEmpty())
        result.opens = std::move(*opens);
    return result;
}

QList<ReadItem> search(const VeskJSON& answer) {
    return items(answer["items"]);
}

}  // namespace quelt::ReadParse
