/*
 * Tests the list of today's releases, the feed's pages of days, and the lossy list that skips
 * elements it can't read. Strictness depends on the level: a bad release is dropped quietly, while
 * a bad frame around it, such as a day that is not an object, fails the whole read. A failure
 * carries text that names the place and the reason, and the tests compare it word for word.
 * Written values are read back and must come out equal.
 */
#include "base/LossyList.h"
#include "releases/FeedPage.h"
#include "releases/TodayList.h"

#include "JsonText.h"
#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;
using quelt::test::jsonOf;

namespace {

// The id sets the title id and the time too, so releases with different ids differ in three
// fields; id 2 gives title 20 and a time one second after that of id 1.
ReleaseEvent event(qint64 id) {
    return {id,
            id * 10,
            u"Тайтл"_s,
            ReleaseKind::show,
            1,
            1,
            QDateTime::fromSecsSinceEpoch(1'800'000'000 + id, Qt::UTC),
            ReleaseEvent::Precision::date,
            0,
            false};
}

}  // namespace

TEST(TodayList, KeepsTheReleasesThatReadInOrder) {
    // Of the six elements, 42 and null are not objects, id 9 has no time, and id 2 has a "mine"
    // that is not a bool. That last one drops a release here, whereas a browse row reads it as
    // false.
    const auto list = TodayList::decode(jsonOf(R"({"items":[
        {"id":1,"title_id":10,"at":1800000001},
        42,
        {"id":9,"title_id":9},
        null,
        {"id":2,"title_id":20,"at":1800000002,"mine":1},
        {"id":3,"title_id":30,"at":1800000003}]})"),
                                        false);
    ASSERT_TRUE(list) << list.error().toStdString();
    ASSERT_EQ(list->items.size(), 2);
    EXPECT_EQ(list->items[0].id, 1);
    EXPECT_EQ(list->items[1].id, 3);
}

TEST(TodayList, ItemsMissingOrNullAreEmptyButAnObjectFails) {
    EXPECT_EQ(TodayList::decode(jsonOf("{}"), false), TodayList{});
    EXPECT_EQ(TodayList::decode(jsonOf(R"({"items":null})"), false), TodayList{});
    // Missing or null means no releases, but any other value that is not an array is an error.
    const auto bad = TodayList::decode(jsonOf(R"({"items":{}})"), false);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), u"today.items: not an array"_s);
    EXPECT_FALSE(TodayList::decode(jsonOf("[]"), false));
}

TEST(TodayList, WrittenAndReadBackIsEqual) {
    const TodayList list{{event(1), event(2)}};
    const QJsonObject written = list.encode();
    EXPECT_EQ(TodayList::decode(written, true), list);
    EXPECT_EQ(TodayList::decode(TodayList{}.encode(), true), TodayList{});
}

TEST(FeedPage, EventsConcatenateTheDaysWithoutMerging) {
    // Release 1 is on both days and must come out twice, in page order: 1, 2, 1.
    const FeedPage page{{FeedDay{u"1"_s, {event(1), event(2)}}, FeedDay{u"2"_s, {event(1)}}},
                        std::nullopt};
    const QList<ReleaseEvent> events = page.events();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].id, 1);
    EXPECT_EQ(events[1].id, 2);
    EXPECT_EQ(events[2].id, 1);
}

TEST(FeedPage, ReadsDaysStrictlyAndReleasesLeniently) {
    const auto page = FeedPage::decode(jsonOf(R"({"days":[
        {"date":"2026-12-14","items":[{"id":1,"title_id":1,"at":5},{"id":"x"}]},
        {"items":null}],"next":1799990000.5})"),
                                       false);
    // The error is read only when there is no value, so the message is built just for a failed
    // read.
    ASSERT_TRUE(page) << page.error().toStdString();
    ASSERT_EQ(page->days.size(), 2);
    EXPECT_EQ(page->days[0].date, u"2026-12-14"_s);
    // The release with a text id is dropped without failing its day. A day with no date and null
    // items is still kept, as an empty one.
    EXPECT_EQ(page->days[0].items.size(), 1);
    EXPECT_EQ(page->days[1], (FeedDay{QString(), {}}));
    // The feed's next keeps its fraction, unlike that of a browse page, where only whole numbers
    // count.
    EXPECT_EQ(page->next, 1799990000.5);

    // An empty list of days is a valid page, while a missing one is an error.
    const auto empty = FeedPage::decode(jsonOf(R"({"days":[]})"), false);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->events().isEmpty());
    EXPECT_EQ(empty->next, std::nullopt);
}

TEST(FeedPage, FailsOnItsOwnShape) {
    struct Case {
        const char* text;
        const char* failure;
    };
    // The message runs from the outside in: the feed's field, the day's index counted from 0, then
    // the day's own field. So "[1] day.date" is the second day. A null "days" is reported as
    // missing, not as a wrong type.
    const Case cases[] = {
        {R"({"days":[{"date":"a"},{"date":5}]})", "feed.days: [1] day.date: not text"},
        {R"({"days":[{"date":"a","items":{}}]})", "feed.days: [0] day.items: not an array"},
        {R"({"days":[7]})", "feed.days: [0] day: not an object"},
        {R"({})", "feed.days: missing"},
        {R"({"days":null})", "feed.days: missing"},
        {R"({"days":{}})", "feed.days: not an array"},
        {R"({"days":[],"next":"5"})", "feed.next: not a number"},
        {R"([])", "feed: not an object"},
    };
    for (const Case& c : cases) {
        const auto page = FeedPage::decode(jsonOf(c.text), false);
        ASSERT_FALSE(page) << c.text;
        EXPECT_EQ(page.error(), QString::fromUtf8(c.failure)) << c.text;
    }
}

TEST(FeedPage, WrittenAndReadBackIsEqual) {
    const FeedPage pages[] = {
        {{FeedDay{u"сегодня"_s, {event(1), event(2)}}, FeedDay{QString(), {}}}, 1799990000.5},
        {{}, std::nullopt},
    };
    for (const FeedPage& page : pages) {
        const QJsonObject written = page.encode();
        // A page with no next leaves the key out, because a value that is present but not a number
        // fails the read.
        EXPECT_EQ(written.contains(u"next"_s), page.next.has_value());
        // Goes through JSON text and not just the object in memory, so the fractional next and the
        // Cyrillic date must survive being printed and parsed.
        const auto back = FeedPage::decode(
            QJsonDocument::fromJson(QJsonDocument(written).toJson()).object(), true);
        ASSERT_TRUE(back) << back.error().toStdString();
        EXPECT_EQ(*back, page);
    }
}

TEST(LossyList, KeepsDuplicatesAndReadsPlainElements) {
    // The number and the null are skipped, but the second "a" and the empty text stay. Qt compares
    // a null QString equal to an empty one, so QString() matches "".
    const auto texts = LossyList<QString>::decode(jsonOf(R"(["a", 5, null, "a", ""])"));
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->items, (QList<QString>{u"a"_s, u"a"_s, QString()}));
    // A fraction, a number given as text and 1e30, which is too large for qint64, are skipped; 4.0
    // is whole and reads as 4.
    const auto numbers = LossyList<qint64>::decode(jsonOf(R"([1, 2.5, "3", 4.0, 1e30])"));
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->items, (QList<qint64>{1, 4}));
    // Leniency covers the elements only: the list itself must be an array, and null is not taken
    // as empty.
    EXPECT_FALSE(LossyList<qint64>::decode(jsonOf("{}")));
    EXPECT_FALSE(LossyList<qint64>::decode(jsonOf("null")));
}
