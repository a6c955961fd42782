/*
 * Pins down the inclusive span of years in its different forms: the checked constructor, the query
 * text, the label for people and the JSON object. Only fromYears and fromQuery test the range. A
 * span built directly or decoded from JSON may hold any two integers, and several tests rely on
 * that.
 */
#include "releases/YearSpan.h"

#include "TestSupport.h"

#include <QJsonDocument>
#include <QSet>

using namespace quelt;

// Both ends may lie on the limits 1900 and 2100, and the start must not come after the end.
TEST(YearSpan, MadeOnlyWithinPlausibleYears) {
    EXPECT_EQ(YearSpan::fromYears(1900, 1900), (YearSpan{1900, 1900}));
    EXPECT_EQ(YearSpan::fromYears(2100, 2100), (YearSpan{2100, 2100}));
    EXPECT_EQ(YearSpan::fromYears(1899, 1950), std::nullopt);
    EXPECT_EQ(YearSpan::fromYears(2000, 1999), std::nullopt);
    EXPECT_EQ(YearSpan::fromYears(2000, 2101), std::nullopt);
}

TEST(YearSpan, ReadsItsQueryForm) {
    struct Case {
        QString text;
        std::optional<YearSpan> span;
    };
    // A year is exactly four ASCII digits, and a range is two of them joined by one hyphen. Blanks
    // are dropped at the outer ends only, so "2015 - 2020" fails.
    const Case cases[] = {
        {u"2020"_qs, YearSpan{2020, 2020}},
        {u"2015-2020"_qs, YearSpan{2015, 2020}},
        {u" \t2015-2020  "_qs, YearSpan{2015, 2020}},
        {u"2015-2015"_qs, YearSpan{2015, 2015}},
        {u"2020\n"_qs, std::nullopt},
        {u"\n2020"_qs, std::nullopt},
        {u"\u00A02020"_qs, std::nullopt},  // only spaces and tabs are blanks here
        {u"2015 - 2020"_qs, std::nullopt},
        {u"-2020"_qs, std::nullopt},
        {u"2020-"_qs, std::nullopt},
        {u"2015--2020"_qs, std::nullopt},
        {u"2015-2018-2020"_qs, std::nullopt},
        {u"2020-2015"_qs, std::nullopt},
        {u"20200"_qs, std::nullopt},
        {u"202"_qs, std::nullopt},
        {u""_qs, std::nullopt},
        {u"   "_qs, std::nullopt},
        {u"２０２０"_qs, std::nullopt},  // full-width digits
        {u"+999"_qs, std::nullopt},      // reads as 999, before 1900
        {u"+999-2000"_qs, std::nullopt},
        {u"0999"_qs, std::nullopt},
        {u"1899-2000"_qs, std::nullopt},
        {u"abcd"_qs, std::nullopt},
        {u"20 0"_qs, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(YearSpan::fromQuery(c.text), c.span) << c.text.toStdString();
    // The text written by query must read back as the same span, including the widest one allowed.
    for (const YearSpan span : {YearSpan{2020, 2020}, YearSpan{1900, 2100}, YearSpan{1990, 1999}}) {
        EXPECT_EQ(YearSpan::fromQuery(span.query()), span);
    }
    EXPECT_EQ((YearSpan{2020, 2020}.query()), u"2020"_qs);
    EXPECT_EQ((YearSpan{2015, 2020}.query()), u"2015-2020"_qs);
}

TEST(YearSpan, Labels) {
    struct Case {
        YearSpan span;
        const char* label;
    };
    // A single year stands alone, a start of 1900 or earlier shows only the end, and a full decade
    // such as 1990 to 1999 gets a decade label. 1991–2000 also has ten years but does not start on
    // a ten. The last row starts on a ten as well, seven below the largest qint64, so adding 9 to
    // its start would overflow.
    const Case cases[] = {
        {{2020, 2020}, "2020"},
        {{1900, 1999}, "по 1999"},
        {{1850, 1950}, "по 1950"},
        {{1990, 1999}, "1990-е"},
        {{2000, 2009}, "2000-е"},
        {{1991, 2000}, "1991–2000"},
        {{1990, 1998}, "1990–1998"},
        {{2015, 2020}, "2015–2020"},
        {{std::numeric_limits<qint64>::max() - 7, std::numeric_limits<qint64>::max()},
         "9223372036854775800–9223372036854775807"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.span.label(), QString::fromUtf8(c.label));
}

TEST(YearSpan, JsonNeedsBothIntegers) {
    const YearSpan span{1850, 1840};  // JSON carries no range test
    EXPECT_EQ(YearSpan::decode(span.encode()), span);
    EXPECT_EQ(QJsonDocument(YearSpan{2015, 2020}.encode()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"from":2015,"to":2020})"));
    // A missing, textual, fractional or null bound rejects the whole object; nothing is rounded or
    // filled in.
    for (const char* bad : {R"({"from":2015})", R"({"from":2015,"to":"2020"})",
                            R"({"from":2015.5,"to":2020})", R"({"from":null,"to":2020})"})
        EXPECT_FALSE(YearSpan::decode(QJsonDocument::fromJson(bad).object()).has_value()) << bad;
    EXPECT_FALSE(YearSpan::decode(QJsonValue(2020)).has_value());
    // The repeated span collapses into one, while the reversed one counts separately, so two
    // remain of three.
    const QSet<YearSpan> spans{{2015, 2020}, {2015, 2020}, {2020, 2015}};
    EXPECT_EQ(spans.size(), 2);
}
