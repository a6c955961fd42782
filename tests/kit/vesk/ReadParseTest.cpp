/*
 * Checks how loosely typed JSON answers become typed reading records. A text goes through
 * VeskJSON::fromData and then through one ReadParse function, and the resulting record or list is
 * compared with the expected one. Marks, items and title pages that lack an identifying member are
 * refused as a whole, while a faulty optional member falls back to a default or to nullopt. Lists
 * lose their bad elements and keep the good ones.
 */
#include "vesk/ReadParse.h"

#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// `text` has to be well-formed JSON, because value() is taken without looking at the outcome
// first.
VeskJSON readJson(const QByteArray& text) {
    return VeskJSON::fromData(text).value();
}

// Both bases are bare members without braces, so a test can append more members or set the object
// inside a larger text.
const QByteArray markBase = R"("shelf":"manga","slug":"s","key":"1-1")";
const QByteArray itemBase = R"("shelf":"manga","slug":"s")";

// With empty `members` no comma is added, since JSON allows none before a closing brace.
std::optional<ReadMark> markWith(const QByteArray& members) {
    return ReadParse::mark(
        readJson("{" + markBase + (members.isEmpty() ? "" : "," + members) + "}"));
}
std::optional<ReadItem> itemWith(const QByteArray& members) {
    return ReadParse::item(
        readJson("{" + itemBase + (members.isEmpty() ? "" : "," + members) + "}"));
}

}  // namespace

TEST(ReadParse, MarkRequiresShelfSlugAndKey) {
    const auto bare = markWith("");
    ASSERT_TRUE(bare);
    // Given just the three required members, `ch` starts at 1, the other numbers at 0, and the
    // other texts are empty.
    EXPECT_EQ(*bare, (ReadMark{u"manga"_s, u"s"_s, u""_s, u""_s, u""_s, u"1-1"_s, 1, 0, 0, 0, 0}));
    // A null key counts as a missing one; a list, an empty object or a bare string gives no mark
    // either.
    for (const char* text :
         {R"({"shelf":"m","slug":"s"})", R"({"shelf":"m","key":"k"})", R"({"slug":"s","key":"k"})",
          R"({"shelf":"m","slug":"s","key":null})", R"([])", R"({})", R"("m")"})
        EXPECT_EQ(ReadParse::mark(readJson(text)), std::nullopt) << text;
    EXPECT_EQ(ReadParse::mark(VeskJSON::Optional()), std::nullopt);
    // Numbers and booleans are accepted as texts: 5 and true make the book id "5/true", and 1.5
    // makes the key "1.5".
    const auto numbers = ReadParse::mark(readJson(R"({"shelf":5,"slug":true,"key":1.5})"));
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->bookID(), u"5/true"_s);
    EXPECT_EQ(numbers->key, u"1.5"_s);
}

TEST(ReadParse, MarkFieldReadings) {
    struct Case {
        const char* members;
        qint64 ch;
        qint64 at;
    };
    // `ch` takes whole numbers or plain digits, so 7.5 and "7 " fall back to 1. `at` drops
    // fractions (17.9 gives 17) and reads exponents in text ("1.5e3" gives 1500), while 1e30 and
    // 9.5e18 exceed a qint64 and give 0.
    const Case cases[] = {
        {R"("ch":"7")", 7, 0},    {R"("ch":7.5)", 1, 0},    {R"("ch":"7 ")", 1, 0},
        {R"("ch":null)", 1, 0},   {R"("at":17.9)", 1, 17},  {R"("at":"1.5e3")", 1, 1500},
        {R"("at":"1e30")", 1, 0}, {R"("at":9.5e18)", 1, 0}, {R"("ch":true,"at":true)", 1, 0},
    };
    for (const Case& c : cases) {
        const auto mark = markWith(c.members);
        ASSERT_TRUE(mark) << c.members;
        EXPECT_EQ(mark->ch, c.ch) << c.members;
        EXPECT_EQ(mark->at, c.at) << c.members;
    }
}

TEST(ReadParse, ItemFieldReadings) {
    struct Case {
        const char* members;
        std::optional<qint64> year;
        std::optional<QString> from;
        std::optional<QString> ch;
        double rating;
    };
    // A year of 0 or below counts as absent. `from` is absent when it holds nothing but spaces,
    // tabs or no-break spaces, yet a newline makes it count, and a kept text is not trimmed. The
    // lower-case text "null" means no `ch`, but "Null" is an ordinary text. An unreadable rating,
    // such as "8,5" with a comma, becomes 0.
    const Case cases[] = {
        {R"("year":0)", std::nullopt, std::nullopt, std::nullopt, 0},
        {R"("year":-5)", std::nullopt, std::nullopt, std::nullopt, 0},
        {R"("year":"2019")", 2019, std::nullopt, std::nullopt, 0},
        {R"("from":"  ")", std::nullopt, std::nullopt, std::nullopt, 0},
        {"\"from\":\"\\t\\u00a0\"", std::nullopt, std::nullopt, std::nullopt, 0},
        {R"("from":" A ")", std::nullopt, u" A "_s, std::nullopt, 0},
        {R"("from":" \n ")", std::nullopt, u" \n "_s, std::nullopt, 0},
        {R"("ch":"null")", std::nullopt, std::nullopt, std::nullopt, 0},
        {R"("ch":"")", std::nullopt, std::nullopt, std::nullopt, 0},
        {R"("ch":null)", std::nullopt, std::nullopt, std::nullopt, 0},
        {R"("ch":12)", std::nullopt, std::nullopt, u"12"_s, 0},
        {R"("ch":"Null")", std::nullopt, std::nullopt, u"Null"_s, 0},
        {R"("rating":"8.5")", std::nullopt, std::nullopt, std::nullopt, 8.5},
        {R"("rating":"8,5")", std::nullopt, std::nullopt, std::nullopt, 0},
        {R"("rating":"n/a")", std::nullopt, std::nullopt, std::nullopt, 0},
        {R"("rating":true)", std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto item = itemWith(c.members);
        ASSERT_TRUE(item) << c.members;
        EXPECT_EQ(item->year, c.year) << c.members;
        EXPECT_EQ(item->from, c.from) << c.members;
        EXPECT_EQ(item->ch, c.ch) << c.members;
        EXPECT_EQ(item->rating, c.rating) << c.members;
    }
}

TEST(ReadParse, ItemKeepsItselfWhenItsMarkIsRefused) {
    const auto item =
        itemWith(R"("name":"N","mark":{"shelf":"m","slug":"s"},"chAt":"5","age":16,"votes":"3")");
    ASSERT_TRUE(item);
    // The inner mark has no key, so it alone is dropped and its item survives with the other
    // members read.
    EXPECT_EQ(item->mark, std::nullopt);
    EXPECT_EQ(item->name, u"N"_s);
    EXPECT_EQ(item->chAt, 5);
    EXPECT_EQ(item->age, 16);
    EXPECT_EQ(item->votes, 3);
    const auto marked = itemWith(R"("mark":{)" + markBase + "}");
    ASSERT_TRUE(marked);
    ASSERT_TRUE(marked->mark);
    EXPECT_EQ(marked->mark->key, u"1-1"_s);
    EXPECT_EQ(ReadParse::item(readJson(R"({"shelf":"m"})")), std::nullopt);
}

TEST(ReadParse, ListsDropOnlyTheBadElements) {
    EXPECT_EQ(ReadParse::items(readJson("[{" + itemBase + "},{\"slug\":\"x\"},3]")).size(), 1);
    for (const char* text : {R"({"a":1})", "3", "null"})
        EXPECT_TRUE(ReadParse::items(readJson(text)).isEmpty()) << text;
    EXPECT_TRUE(ReadParse::items(VeskJSON::Optional()).isEmpty());

    // A chapter stands or falls with its key; the element with just a name and the number 3 are
    // dropped.
    EXPECT_EQ(ReadParse::chapters(readJson(R"([{"key":"k"},{"name":"x"},3])")),
              (QList<ReadChapter>{{0, u"k"_s, u""_s, u""_s, u""_s, std::nullopt, std::nullopt}}));
    // A blank `opens` becomes nullopt, whereas `team` keeps its surrounding spaces.
    EXPECT_EQ(ReadParse::chapters(readJson(
                  R"([{"key":2,"i":"4","v":1,"n":"2","name":"N","opens":" \t","team":" T "}])")),
              (QList<ReadChapter>{{4, u"2"_s, u"1"_s, u"2"_s, u"N"_s, std::nullopt, u" T "_s}}));
    // `titleId` must be a whole number, as a number or as digits: "12" passes, while 1.5 and a
    // missing one drop the element.
    EXPECT_EQ(ReadParse::anime(readJson(
                  R"([{"titleId":"12","v":2,"name":"A","label":"L"},{"titleId":1.5},{"v":1},[]])")),
              (QList<AnimeOf>{{12, 2, u"A"_s, u"L"_s}}));
}

TEST(ReadParse, Home) {
    EXPECT_EQ(ReadParse::home(readJson("[]")), ReadHome::empty());
    EXPECT_EQ(ReadParse::home(readJson("{}")), ReadHome::empty());
    const ReadHome home = ReadParse::home(
        readJson("{\"cont\":[{" + markBase + "},{\"shelf\":\"m\",\"slug\":\"s\"},{" + markBase +
                 ",\"ch\":2}],\"hot\":[{" + itemBase + "}],\"manga\":{\"a\":1},\"ranobe\":[{" +
                 itemBase + "},{}]}"));
    ASSERT_EQ(home.cont.size(), 2);
    // The keyless second mark leaves no gap, so index 1 holds what was the third element.
    EXPECT_EQ(home.cont[1].ch, 2);
    EXPECT_EQ(home.hot.size(), 1);
    EXPECT_EQ(home.ranobe.size(), 1);
    EXPECT_TRUE(home.manga.isEmpty());
    EXPECT_TRUE(home.saved.isEmpty());
}

TEST(ReadParse, TitlePage) {
    // Genres are objects read by their name, so the plain "Драма", the empty name and the nameless
    // one drop out. Authors are plain values: the empty text stays, 3 and true become texts, and
    // null and the object are dropped.
    const auto answer = ReadParse::title(readJson(R"({
        "title":{"shelf":"manhwa","slug":"solo","name":"Поднятие","type":"Манхва","uploaded":"12","about":5,
                 "genres":[{"name":""},{"name":"Экшен"},"Драма",{"id":1},{"name":7}],
                 "authors":["A","",3,null,{"n":1},true],
                 "licensed":"true",
                 "chapters":[{"key":"1-1"},{"no":"key"}]},
        "mark":{"shelf":"manhwa","slug":"solo","key":"1-1"},
        "saved":true,
        "anime":[]})"));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->title.item.isStrip());
    EXPECT_EQ(answer->title.uploaded, 12);
    EXPECT_EQ(answer->title.about, u"5"_s);
    EXPECT_EQ(answer->title.genres, (QStringList{u"Экшен"_s, u"7"_s}));
    EXPECT_EQ(answer->title.authors, (QStringList{u"A"_s, u""_s, u"3"_s, u"true"_s}));
    EXPECT_TRUE(answer->title.licensed);
    EXPECT_EQ(answer->title.chapters.size(), 1);
    ASSERT_TRUE(answer->mark);
    EXPECT_TRUE(answer->saved);
    // An empty anime list is still a present list; the object given below in its place yields
    // nullopt instead.
    EXPECT_EQ(answer->anime, QList<AnimeOf>{});

    const auto withoutAnime =
        ReadParse::title(readJson(R"({"title":{"shelf":"a","slug":"b"},"anime":{"x":1}})"));
    ASSERT_TRUE(withoutAnime);
    EXPECT_EQ(withoutAnime->anime, std::nullopt);
    EXPECT_FALSE(withoutAnime->saved);
    EXPECT_EQ(withoutAnime->mark, std::nullopt);

    for (const char* text :
         {R"({"title":{"shelf":"a"}})", R"({"shelf":"a","slug":"b"})", R"([])", R"({})"})
        EXPECT_EQ(ReadParse::title(readJson(text)), std::nullopt) << text;
}

TEST(ReadParse, ChapterBody) {
    const ChapterBody drawn =
        ReadParse::body(readJson(R"({"pages":[{"src":"/api/read/i/1","w":"800","h":1200.5},
        {"w":1},{"src":2}],"opens":" "})"));
    // The height 1200.5 is not whole and becomes 0 without costing the page; a page without `src`
    // is dropped.
    EXPECT_EQ(drawn.pages, (QList<PageImg>{{u"/api/read/i/1"_s, 800, 0}, {u"2"_s, 0, 0}}));
    EXPECT_EQ(drawn.blocks, std::nullopt);
    // A blank `opens` is kept here, unlike a chapter's; the empty one further down becomes
    // nullopt.
    EXPECT_EQ(drawn.opens, u" "_s);

    // The flags `b` and `i` are set by 1, "1" or 1.0 but not by true. The run "x" is no object and
    // stays as an empty run. A picture without `src`, an unknown kind and a missing kind drop
    // their block, while a heading without text or a paragraph with unusable runs stays empty.
    const ChapterBody novel = ReadParse::body(readJson(R"({"pages":[],"blocks":[
        {"k":"p","r":[{"s":"a","b":1,"i":"1"},{"s":"b","b":true},"x",{"s":"c","i":1.0}]},
        {"k":"h","s":"Глава"},{"k":"h"},{"k":"img"},{"k":"img","src":"/p.png"},{"k":"hr"},{"k":"quote"},
        {"s":"no kind"},{"k":"p","r":"none"}],"opens":""})"));
    EXPECT_EQ(novel.pages, std::nullopt);
    EXPECT_EQ(novel.opens, std::nullopt);
    EXPECT_EQ(
        novel.blocks,
        (QList<ReadBlock>{
            ReadBlock::p({{u"a"_s, true, true}, {u"b"_s, false, false}, {}, {u"c"_s, false, true}}),
            ReadBlock::h(u"Глава"_s), ReadBlock::h(u""_s), ReadBlock::img(u"/p.png"_s),
            ReadBlock::hr(), ReadBlock::p({})}));

    // A body is never refused in these cases: an empty page list or a wrong top-level kind gives
    // the default ChapterBody.
    EXPECT_EQ(ReadParse::body(readJson(R"({"pages":[]})")), ChapterBody{});
    EXPECT_EQ(ReadParse::body(readJson("[1]")), ChapterBody{});
}

TEST(ReadParse, Search) {
    EXPECT_EQ(ReadParse::search(readJson("{\"items\":[{" + itemBase + "},1]}")).size(), 1);
    // A bare list is not searched for items; they have to stand under "items".
    EXPECT_TRUE(ReadParse::search(readJson("[{" + itemBase + "}]")).isEmpty());
}
