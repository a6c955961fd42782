/*
 * Holds the search for a login code to a table of pasted texts, from bare codes to links and
 * sentences. Each row gives the exact code expected, or nullopt where no part of the text may be
 * taken.
 */
#include "VeskLoginCode.h"

#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;

TEST(VeskLoginCode, FindsTheCodeAtTheEnd) {
    struct Case {
        QString text;
        std::optional<QString> code;
    };
    // The longest code allowed: 64 characters pass whole, while 65 give nothing instead of their
    // first 64.
    const QString c64(64, u'a');
    // In "/abc?code=Q1w2e3r4" the segment "abc" is under six characters, so the search moves on to
    // the parameter; in "/abcdef?code=Q1w2e3r4" the segment already fits and wins. One slash after
    // the code is accepted, two are not.
    const Case cases[] = {
        {u"abc123"_s, u"abc123"_s},
        {u"abc12"_s, std::nullopt},
        {c64, c64},
        {c64 + u"a"_s, std::nullopt},
        {u"  \n A_b-C9 \t\n"_s, u"A_b-C9"_s},
        {u"https://login.vesk.example/c/Xy12_zQ"_s, u"Xy12_zQ"_s},
        {u"https://login.vesk.example/c/Xy12_zQ/"_s, u"Xy12_zQ"_s},
        {u"https://login.vesk.example/c/Xy12_zQ//"_s, std::nullopt},
        {u"https://login.vesk.example/c/Xy12_zQ?from=mail"_s, u"Xy12_zQ"_s},
        {u"https://login.vesk.example/c/Xy12_zQ#top"_s, u"Xy12_zQ"_s},
        {u"https://login.vesk.example/c?code=Q1w2e3r4"_s, u"Q1w2e3r4"_s},
        {u"https://login.vesk.example/abc?code=Q1w2e3r4"_s, u"Q1w2e3r4"_s},       // segment too short
        {u"https://login.vesk.example/abcdef?code=Q1w2e3r4"_s, u"abcdef"_s},      // leftmost wins
        {u"abcdef.ghijkl"_s, std::nullopt},
        {u"код abcdef"_s, u"abcdef"_s},
        {u"код:\u00a0abcdef"_s, u"abcdef"_s},   // a no-break space separates
        {u"код:abcdef"_s, std::nullopt},         // a colon does not
        {u"код\u000babcdef"_s, std::nullopt},    // nor does a vertical tab
        {u"abcdef\nmore text"_s, std::nullopt},
        {u"abcdef\rmore text"_s, std::nullopt},
        {u"https://x.test/abcdef?q=1\rmore"_s, std::nullopt},  // "." stops at any line end
        {u"https://x.test/abcdef?q=1\u2028more"_s, std::nullopt},
        {u"first line\rcode ghijkl"_s, u"ghijkl"_s},
        {u"abcdef\r"_s, u"abcdef"_s},
        {u"ab cdéfgh"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(VeskLoginCode::of(c.text), c.code) << qPrintable(c.text);
}
