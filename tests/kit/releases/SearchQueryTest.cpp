/*
 * Checks that search text is trimmed, refused below two user-perceived characters and cut to 64 of
 * them.
 */
#include "releases/SearchQuery.h"

#include "TestSupport.h"

using namespace quelt;

TEST(SearchQuery, TrimsAndCountsUserPerceivedCharacters) {
    struct Case {
        QString text;
        std::optional<QString> normalized;
    };
    const QString hundred = QString(100, u'я');
    const QString family = u"👩\u200D👧"_qs;  // one character of three scalars
    // One family is refused and two pass: the count is 1 and 2, though they take 5 and 10 UTF-16
    // units. Trimming comes before cutting, so two leading spaces still leave 64 letters, not 62.
    const Case cases[] = {
        {u""_qs, std::nullopt},
        {u"  \t\n "_qs, std::nullopt},
        {u"  я  "_qs, std::nullopt},
        {u" \u00A0ян\u3000\n"_qs, u"ян"_qs},
        // A letter with combining marks is one character.
        {u"e\u0301\u0302"_qs, std::nullopt},
        {u"e\u0301e\u0301"_qs, u"e\u0301e\u0301"_qs},
        {u"🇷🇺"_qs, std::nullopt},
        {family, std::nullopt},
        {family + family, family + family},
        {hundred, QString(64, u'я')},
        {u"  "_qs + hundred, QString(64, u'я')},
        // The 64th character keeps its marks.
        {QString(63, u'a') + u"e\u0301xyz"_qs, QString(63, u'a') + u"e\u0301"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchQuery::normalized(c.text), c.normalized) << c.text.toStdString();
    EXPECT_TRUE(SearchQuery::range.contains(2));
    EXPECT_TRUE(SearchQuery::range.contains(64));
    EXPECT_FALSE(SearchQuery::range.contains(65));
}
