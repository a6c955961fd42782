// A cinema site that does not answer: the watchdog's error page and its
// retry, and a failure after a page was shown, which only alerts.
#include "CinemaWindowFixture.h"

namespace vesk::test::cinema {
namespace {

TEST_F(CinemaWindow, WatchdogShowsTheErrorPageAndRetryReopens) {
    shared().flakyCalls = 0;
    // The watchdog also guards the retried load, which a loaded machine can take
    // seconds to show; a short one would fail the retry as well.
    auto c = make(page(u"/flaky"_s), 8s);
    ASSERT_TRUE(waitFor([&] { return c->failedPage().has_value(); }));
    EXPECT_EQ(*c->failedPage(), page(u"/flaky"_s));
    EXPECT_FALSE(c->pageShown());
    EXPECT_TRUE(waitFor([&] {
        return eval(
                   *c,
                   u"document.querySelector('h1')?document.querySelector('h1').textContent:''"_s) ==
               u"Кинозал не отвечает";
    }));
    EXPECT_EQ(eval(*c, u"document.querySelector('a').getAttribute('href')"_s), u"vesk-retry:go"_s);
    // The error page is not the cinema site: it gets no bridge.
    EXPECT_EQ(eval(*c, u"typeof window.webkit"_s), u"undefined"_s);
    EXPECT_TRUE(alerts().isEmpty());

    shared().site->releaseStalled();
    c->openOutside(QUrl(u"vesk-retry:go"_s));
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }, 30000))
        << shared().site->seen.join(' ').toStdString() << " at "
        << c->url().toString().left(40).toStdString() << " failed " << c->failedPage().has_value();
    EXPECT_FALSE(c->failedPage());
    EXPECT_EQ(c->url(), page(u"/flaky"_s));
}

TEST_F(CinemaWindow, FailureAfterAPageIsShownOnlyAlerts) {
    auto c = make(page(u"/feed"_s));
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));
    c->open(page(u"/broken"_s));
    ASSERT_TRUE(waitFor([&] { return !alerts().isEmpty(); }));
    EXPECT_EQ(alertTitle(alerts().first()), u"Кинозал не ответил"_s);
    EXPECT_EQ(alertButtons(alerts().first()), QStringList{u"OK"_s});
    EXPECT_FALSE(c->failedPage());
    EXPECT_TRUE(c->pageShown());
    EXPECT_EQ(eval(*c, u"document.title"_s), u"Feed"_s);
}

}  // namespace
}  // namespace vesk::test::cinema
