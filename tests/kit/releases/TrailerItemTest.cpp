/*
 * Checks trailer items and the pages that carry them. An item needs a title id in range and at
 * least one video with a valid YouTube id; other bad parts are dropped or replaced by defaults. A
 * page then skips refused and repeated items and keeps its total no lower than the number of items
 * left. Items and pages can also be made directly, where fewer of these filters apply.
 */
#include "releases/TrailerItem.h"
#include "releases/TrailerPage.h"
#include "releases/YouTubeID.h"

#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// The text is wrapped in an array so that any JSON value can be given, not only an object or
// array. Malformed text fails the check and yields an undefined value.
QJsonValue json(const std::string& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString("[" + text + "]"));
    EXPECT_TRUE(doc.isArray()) << text;
    return doc.array().at(0);
}

// An item of title `id` with one good video, `extra` keys spliced in.
std::string item(qint64 id, const std::string& extra = {}) {
    // Ten letters and the last digit of the id make the eleven characters a video needs: id
    // 2147483646 gives "abcdefghij6".
    return R"({"id":)" + std::to_string(id) + R"(,"videos":[{"yt":"abcdefghij)" +
           std::to_string(id % 10) + R"("}])" + (extra.empty() ? "" : "," + extra) + "}";
}

TitleWatch::Video video(const char* yt) {
    return {QString::fromUtf8(yt), TitleWatch::Video::Kind::trailer, {}};
}

}  // namespace

TEST(YouTubeID, ElevenAllowedBytes) {
    EXPECT_TRUE(YouTubeID::isValid(u"aZ0_-aZ0_-9"_s));
    EXPECT_FALSE(YouTubeID::isValid(u"aZ0_-aZ0_-"_s));
    EXPECT_FALSE(YouTubeID::isValid(u"aZ0_-aZ0_-99"_s));
    EXPECT_FALSE(YouTubeID::isValid(u"aZ0_-aZ0_-\n"_s));
    // The newline after eleven good characters must be refused; a regular expression ending in a
    // plain $ would let it through.
    EXPECT_FALSE(YouTubeID::isValid(u"aZ0_-aZ0_-9\n"_s));
    // "abcdefghié" is ten characters but eleven bytes in UTF-8, so passing by byte count alone
    // would not be enough.
    for (const QString& id :
         {u"abcde fghij"_s, u"abcde.fghij"_s, u"abcde+fghij"_s, u"abcdefghié"_s, u""_s})
        EXPECT_FALSE(YouTubeID::isValid(id)) << id.toStdString();
}

TEST(TrailerItem, ReadsAndFiltersItsVideos) {
    const auto read =
        TrailerItem::decode(json(R"({"id":5,"name":"Имя","name_orig":"Name","kind":"movie",
        "poster_v":-3,"premiere":"yes","mine":true,"videos":[
        {"yt":"aaaaaaaaaaa","name":"first"},{"yt":"short"},{"yt":"bbbbbbbbbbb"},{"yt":"aaaaaaaaaaa","name":"again"},
        {"name":"no id"}]})"),
                            false);
    ASSERT_TRUE(read) << read.error().toStdString();
    EXPECT_EQ(read->id(), 5);
    EXPECT_EQ(read->name(), u"Имя"_s);
    EXPECT_EQ(read->kind(), ReleaseKind::movie);
    // A negative poster version is raised to 0 here, while TitleDetail keeps it as read.
    EXPECT_EQ(read->posterVersion(), 0);
    EXPECT_FALSE(read->isPremiere());
    EXPECT_TRUE(read->mine());
    // Of five entries two stay: the short id and the missing one are dropped, and of the two equal
    // ids the first wins with its name.
    ASSERT_EQ(read->videos().size(), 2);
    EXPECT_EQ(read->video().name, u"first"_s);
    EXPECT_EQ(read->videos()[1].yt, u"bbbbbbbbbbb"_s);
    EXPECT_EQ(TrailerItem::decode(json(item(5, R"("name_orig":"Name")")), true)->name(), u"Name"_s);
}

TEST(TrailerItem, RefusalsCarryTheirKeyAndText) {
    struct Case {
        std::string text;
        QString failure;
    };
    // Ids run from 1 to 2147483646. For -5 the helper's video id is also invalid, with twelve
    // characters, yet the id is what gets reported, so it is checked before the videos. A wrong
    // type, a missing key and a number out of range each have their own text.
    const Case cases[] = {
        {item(0), u"trailer.id: не номер тайтла"_s},
        {item(-5), u"trailer.id: не номер тайтла"_s},
        {item(2147483647), u"trailer.id: не номер тайтла"_s},
        {R"({"id":"5","videos":[{"yt":"aaaaaaaaaaa"}]})", u"trailer.id: not an integer"_s},
        {R"({"videos":[{"yt":"aaaaaaaaaaa"}]})", u"trailer.id: missing"_s},
        {R"({"id":5})", u"trailer.videos: нет роликов"_s},
        {R"({"id":5,"videos":[]})", u"trailer.videos: нет роликов"_s},
        {R"({"id":5,"videos":[{"yt":"short"},{"yt":"aaaaaaaaaaa "}]})",
         u"trailer.videos: нет роликов"_s},
        {R"({"id":5,"videos":[3,{"name":"x"}]})", u"trailer.videos: нет роликов"_s},
        {"[]", u"trailer: not an object"_s},
    };
    for (const Case& c : cases) {
        const auto read = TrailerItem::decode(json(c.text), false);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.failure) << c.text;
    }
    EXPECT_TRUE(TrailerItem::decode(json(item(1)), false));
    EXPECT_TRUE(TrailerItem::decode(json(item(2147483646)), false));
}

TEST(TrailerItem, NextReleaseMustBelongToTheTitle) {
    const auto own =
        TrailerItem::decode(json(item(5, R"("next":{"id":1,"title_id":5,"at":100})")), false);
    ASSERT_TRUE(own);
    ASSERT_TRUE(own->next());
    EXPECT_EQ(own->next()->id, 1);
    // A next release of another title, or one that cannot be read, is dropped while the item
    // itself stays.
    for (const char* next :
         {R"("next":{"id":1,"title_id":6,"at":100})", R"("next":{"id":1,"title_id":5})"}) {
        const auto read = TrailerItem::decode(json(item(5, next)), false);
        ASSERT_TRUE(read) << next;
        EXPECT_FALSE(read->next()) << next;
    }
}

TEST(TrailerItem, StartingWithAVideoMovesItFirst) {
    const auto made =
        TrailerItem::make(1, {}, ReleaseKind::anime, 0, false, false, std::nullopt,
                          {video("aaaaaaaaaaa"), video("bbbbbbbbbbb"), video("ccccccccccc")});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->startingWith(u"aaaaaaaaaaa"_s), *made);
    EXPECT_EQ(made->startingWith(u"zzzzzzzzzzz"_s), *made);
    EXPECT_EQ(made->startingWith(u"AAAAAAAAAAA"_s), *made);  // case counts
    // The chosen video moves to the front and the others keep their order. An id that is not found
    // leaves the item unchanged.
    const TrailerItem third = made->startingWith(u"ccccccccccc"_s);
    QStringList order;
    for (const auto& v : third.videos()) order.append(v.yt);
    EXPECT_EQ(order, (QStringList{u"ccccccccccc"_s, u"aaaaaaaaaaa"_s, u"bbbbbbbbbbb"_s}));
    // An item cannot be made without videos, so video() has a first entry to return.
    EXPECT_FALSE(TrailerItem::make(1, {}, ReleaseKind::anime, 0, false, false, std::nullopt, {}));
}

TEST(TrailerPage, DeduplicatesAndRaisesItsTotal) {
    std::string items;
    for (int id = 1; id <= 8; ++id) items += (id > 1 ? "," : "") + item(id);
    // Ten entries come in; the second item 3 and the one with id 0 go, which leaves eight. The
    // stated total of 5 is below that and is raised to 8.
    const auto page = TrailerPage::decode(
        json(R"({"items":[)" + items + "," + item(3) + R"(,{"id":0}],"total":5})"), false);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->items.size(), 8);
    EXPECT_EQ(page->total, 8);
    EXPECT_EQ(page->next, std::nullopt);

    EXPECT_EQ(
        TrailerPage::decode(json(R"({"items":[)" + item(1) + R"(],"total":20,"next":40})"), false)
            ->total,
        20);
    // Items may be absent, and only a positive next is kept; zero and negative values mean that
    // there is none.
    EXPECT_EQ(TrailerPage::decode(json(R"({"next":40})"), false)->next, 40);
    EXPECT_EQ(TrailerPage::decode(json(R"({"next":0})"), false)->next, std::nullopt);
    EXPECT_EQ(TrailerPage::decode(json(R"({"next":-1})"), false)->next, std::nullopt);
    const auto objectItems = TrailerPage::decode(json(R"({"items":{},"total":-4})"), false);
    ASSERT_TRUE(objectItems);
    EXPECT_EQ(*objectItems, TrailerPage({}, 0, std::nullopt));
    EXPECT_FALSE(TrailerPage::decode(json("[]"), false));
}

TEST(TrailerPage, MadeWithFewerTotalThanItems) {
    // make() accepts the one-letter id "a", so the eleven-character rule is applied in decoding
    // and not here.
    const auto one =
        *TrailerItem::make(1, {}, ReleaseKind::anime, 0, false, false, std::nullopt, {video("a")});
    // The constructor raises the total from 1 to 3 but keeps repeated items and a next of -1,
    // which decode() would have removed.
    const TrailerPage page({one, one, one}, 1, -1);
    EXPECT_EQ(page.total, 3);
    EXPECT_EQ(page.next, -1);
}
