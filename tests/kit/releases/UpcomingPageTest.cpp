/*
 * Checks that a page of upcoming items reads what it can from JSON, drops broken entries and
 * survives a round trip through encode and decode.
 */
#include "releases/UpcomingPage.h"

#include "JsonText.h"
#include "TestSupport.h"

using namespace quelt;
using quelt::test::jsonOf;

TEST(UpcomingPage, ReadsItemsLenientlyAndTheCursor) {
    const auto page = UpcomingPage::decode(
        jsonOf(
            R"({"items":[{"id":1,"title_id":2,"at":100},42,{"id":3,"title_id":4},{"id":5,"title_id":6,"at":200}],"next":1765.5})"),
        false);
    ASSERT_TRUE(page.has_value());
    // Of four entries, 42 is no object and the one with id 3 lacks "at", so 1 and 5 remain in
    // order.
    ASSERT_EQ(page->items.size(), 2);
    EXPECT_EQ(page->items[0].id, 1);
    EXPECT_EQ(page->items[1].id, 5);
    EXPECT_EQ(page->next, 1765.5);
    EXPECT_EQ(UpcomingPage::decode(page->encode(), false), *page);

    for (const char* empty :
         {"{}", R"({"items":{},"next":"x"})", R"({"items":null,"next":null})"}) {
        const auto read = UpcomingPage::decode(jsonOf(empty), false);
        ASSERT_TRUE(read.has_value()) << empty;
        EXPECT_EQ(*read, UpcomingPage{}) << empty;
    }
    // Only a root that is not an object fails outright.
    EXPECT_FALSE(UpcomingPage::decode(jsonOf("[1]"), false).has_value());
    EXPECT_FALSE(UpcomingPage{}.encode().contains(u"next"));
}
