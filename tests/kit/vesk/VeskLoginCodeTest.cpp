#include "vesk/VeskLoginCode.h"

#include "TestSupport.h"
#include "base/TextKit.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <random>

using namespace quelt;
using namespace Qt::StringLiterals;

TEST(VeskLoginCode, FindsTheCodeAtTheEnd) {
    struct Case {
        QString text;
        std::optional<QString> code;
    };
    const QString c64(64, u'a');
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
        {u"https://login.vesk.example/abc?code=Q1w2e3r4"_s, u"Q1w2e3r4"_s},   // segment too short
        {u"https://login.vesk.example/abcdef?code=Q1w2e3r4"_s, u"abcdef"_s},  // leftmost wins
        {u"abcdef.ghijkl"_s, std::nullopt},
        {u"код abcdef"_s, u"abcdef"_s},
        {u"код:\u00a0abcdef"_s, u"abcdef"_s},  // a no-break space separates
        {u"код:abcdef"_s, std::nullopt},       // a colon does not
        {u"код\u000babcdef"_s, std::nullopt},  // nor does a vertical tab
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

// The rule as the pattern it was first written as; the reader must agree with
// it on every text.
static std::optional<QString> byPattern(const QString& text) {
    static const QRegularExpression pattern(
        u"(*ANY)(?:^|[/=\\t\\n\\f\\r\\p{Z}])([A-Za-z0-9_-]{6,64})/?(?:[?#].*)?$"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(TextKit::trimWhitespaceAndNewlines(text));
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

TEST(VeskLoginCode, AgreesWithThePatternOnMixedTexts) {
    // Texts made of runs of code characters (of every length around the
    // limits) and single other characters: separators, line ends, query and
    // fragment marks, and characters that are neither.
    const std::u16string code = u"aB7_-";
    const std::u16string other = u"/=?# .:\n\r\t\f\u000b\u0085\u00a0\u2028\u2029\u00e9";
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> pickPieces(0, 6);
    std::uniform_int_distribution<int> pickRun(0, 70);
    std::uniform_int_distribution<std::size_t> pickCode(0, code.size() - 1);
    std::uniform_int_distribution<std::size_t> pickOther(0, other.size() - 1);
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        for (int piece = pickPieces(random); piece > 0; --piece) {
            if (random() % 2 == 0) {
                for (int i = pickRun(random); i > 0; --i) text += QChar(code[pickCode(random)]);
            } else {
                text += QChar(other[pickOther(random)]);
            }
        }
        const std::optional<QString> expected = byPattern(text);
        if (expected) ++found;
        ASSERT_EQ(VeskLoginCode::of(text), expected)
            << qPrintable(text.toUtf8().toPercentEncoding());
    }
    EXPECT_GT(found, 2000) << "the texts should hold a code often";
}

TEST(VeskLoginCode, ALongPasteIsReadInLinearTime) {
    // Many "/code?" pieces on one line before a line break: a backtracking
    // pattern tries every piece against the rest of the line.
    QString text;
    while (text.size() < 1'000'000) text += u"/aaaaaa?"_s;
    text += u"\nb"_s;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(VeskLoginCode::of(text), std::nullopt);
    // Linear, a blink even on a slow machine; a backtracking pattern takes
    // minutes over this many pieces.
    EXPECT_LT(timer.elapsed(), 10'000);
}
