#include "releases/UpcomingPage.h"

#include "TestSupport.h"

#include <QJsonDocument>

using namespace quelt;

namespace {

QJsonValue upcomingJson(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

}  // namespace

TEST(UpcomingPage, ReadsItemsLenientlyAndTheCursor) {
    const auto page = UpcomingPage::decode(
        upcomingJson(
            R"({"items":[{"id":1,"title_id":2,"at":100},42,{"id":3,"title_id":4},{"id":5,"title_id":6,"at":200}],"next":1765.5})"),
        false);
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->items.size(), 2);
    EXPECT_EQ(page->items[0].id, 1);
    EXPECT_EQ(page->items[1].id, 5);
    EXPECT_EQ(page->next, 1765.5);
    EXPECT_EQ(UpcomingPage::decode(page->encode(), false), *page);

    for (const char* empty :
         {"{}", R"({"items":{},"next":"x"})", R"({"items":null,"next":null})"}) {
        const auto read = UpcomingPage::decode(upcomingJson(empty), false);
        ASSERT_TRUE(read.has_value()) << empty;
        EXPECT_EQ(*read, UpcomingPage{}) << empty;
    }
    EXPECT_FALSE(UpcomingPage::decode(upcomingJson("[1]"), false).has_value());
    EXPECT_FALSE(UpcomingPage{}.encode().contains(u"next"));
}
