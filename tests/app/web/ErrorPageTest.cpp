/*
 * Compares the HTML that ErrorPage builds with literal pieces of markup. The offline flag picks
 * the heading and hint, and an optional time adds a line about the last failed retry.
 */
#include "cinema/ErrorPage.h"

#include "TestSupport.h"

using namespace Qt::StringLiterals;
using namespace vesk;

TEST(ErrorPage, TextsAndRetryLink) {
    struct Case {
        bool offline;
        QString heading, hint;
    };
    const Case cases[] = {
        {true, u"Нет интернета"_s, u"Как появится — кинозал откроется сам."_s},
        {false, u"Кинозал не отвечает"_s, u"Проверь интернет и попробуй ещё раз."_s},
    };
    for (const Case& c : cases) {
        const QString html = ErrorPage::html(c.offline);
        EXPECT_TRUE(html.startsWith(u"<!doctype html><html lang=\"ru\">"_s));
        EXPECT_TRUE(html.contains(u"<h1>"_s + c.heading + u"</h1>\n<p>"_s + c.hint + u"</p>\n"_s));
        // The link is matched together with the closing tags, so nothing may come between it and
        // the end of the page.
        EXPECT_TRUE(html.contains(u"<a href=\"vesk-retry:go\">Повторить</a>\n</body></html>"_s));
        EXPECT_TRUE(html.endsWith(u"</body></html>"_s));
        EXPECT_TRUE(html.contains(u"<title>Vesk</title>"_s));
        EXPECT_TRUE(html.contains(u"viewBox=\"0 0 62 32\""_s));
        EXPECT_EQ(html.count(u"class=\"dot\""_s), 2);
        // The same arguments must give the same text, so the page may not read the clock itself.
        EXPECT_EQ(html, ErrorPage::html(c.offline));
    }
    EXPECT_NE(ErrorPage::html(true), ErrorPage::html(false));
}

// After a retry that failed again the page says when it tried; the link
// itself says it is trying as soon as it is pressed.
TEST(ErrorPage, ARetryThatFailedIsShown) {
    const QString first = ErrorPage::html(true);
    // Without a time the "tried" line is left out, yet the text for a pressed link is already in
    // the page.
    EXPECT_FALSE(first.contains(u"Пробовал"_s));
    EXPECT_TRUE(first.contains(u"Проверяю…"_s));
    // Single digits are padded: 9 and 5 show as 09:05.
    const QString again = ErrorPage::html(true, QTime(9, 5));
    EXPECT_TRUE(
        again.contains(u"<p class=\"tried\">Пробовал ещё раз в 09:05 — не вышло.</p>\n"
                       u"<a href=\"vesk-retry:go\">Повторить</a>"_s));
}
