#include "base/PatternSpace.h"
#include "base/TextKit.h"

#include "TestSupport.h"

#include <algorithm>
#include <random>

using namespace quelt;
using namespace Qt::StringLiterals;

TEST(TextKit, CountsUserPerceivedCharacters) {
    EXPECT_EQ(TextKit::graphemeCount(u""), 0);
    EXPECT_EQ(TextKit::graphemeCount(QString::fromUtf8("привет")), 6);
    EXPECT_EQ(TextKit::graphemeCount(QString::fromUtf8("🇷🇺🇩🇪")), 2);
    EXPECT_EQ(TextKit::graphemeCount(QString::fromUtf8("e\u0301")), 1);
    EXPECT_EQ(TextKit::graphemeCount(QString::fromUtf8("👨‍👩‍👧")), 1);
    EXPECT_EQ(TextKit::graphemePrefix(QString::fromUtf8("🇷🇺ab"), 2), QString::fromUtf8("🇷🇺a"));
    EXPECT_EQ(TextKit::graphemePrefix(u"ab", 5), "ab");
}

TEST(TextKit, ThreeKindsOfTrimming) {
    const QString mixed = QString::fromUtf8("\u00a0\t \n x y \r\n\u3000");
    EXPECT_EQ(TextKit::trimWhitespaceAndNewlines(mixed), "x y");
    EXPECT_EQ(TextKit::trimSpacesAndTabs(u" \t x \n"), "x \n");
    EXPECT_EQ(TextKit::trimBlanks(QString::fromUtf8("\t\u2009x\u00a0")), "x");
    EXPECT_EQ(TextKit::trimBlanks(u"\nx\n"), "\nx\n") << "line breaks are not blanks";
    EXPECT_EQ(TextKit::trimWhitespaceAndNewlines(u"   "), "");
    EXPECT_TRUE(TextKit::isBlank(0x202F));
    EXPECT_FALSE(TextKit::isBlank(0x0A));
}

// Both answer from the character's category: the shortcuts that spare the
// lookup for most characters agree with it on every code point, and blanks
// are trimmed alike from runs of plain spaces and tabs and from others.
TEST(TextKit, BlanksAndPatternSpaceFollowTheCategoriesEverywhere) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const QChar::Category category = QChar::category(c);
        ASSERT_EQ(TextKit::isBlank(c), c == 0x09 || category == QChar::Separator_Space)
            << quint32(c);
        if (c > 0xFFFF) continue;
        const bool separator = category == QChar::Separator_Space ||
                               category == QChar::Separator_Line ||
                               category == QChar::Separator_Paragraph;
        ASSERT_EQ(PatternSpace::contains(QChar(c)),
                  c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || separator)
            << quint32(c);
    }
    // The part trimmed in place and the copy agree, whatever the blanks.
    const QString spaces(100'000, u' ');
    const QString texts[] = {
        spaces,
        u"\t \u2009 \t"_s,
        u" \t\u3000 x\u00a0y \u2009\t "_s,
        spaces + u'x' + spaces,
        u"\u2009 \tx"_s,
        u"x"_s,
        QString(),
    };
    const QString trimmed[] = {QString(), QString(), u"x\u00a0y"_s, u"x"_s,
                               u"x"_s,    u"x"_s,    QString()};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(TextKit::trimBlanks(texts[i]), trimmed[i]) << i;
        EXPECT_EQ(TextKit::blanksTrimmed(texts[i]), trimmed[i]) << i;
    }
}

// A body may be megabytes of one white space: whatever the length of the
// run, and wherever another white space or the kept text stands in it, the
// trim stops at the same place.
TEST(TextKit, RunsOfOneWhiteSpaceAreTrimmedWhateverTheirLength) {
    for (const char16_t space : {u' ', u'\n', u'\t', u'\u3000'}) {
        for (qsizetype run = 0; run <= 9; ++run) {
            const QString spaces(run, QChar(space));
            const QString kept = u"x"_s + spaces + u"y"_s;
            EXPECT_EQ(TextKit::trimWhitespaceAndNewlines(spaces + kept + spaces), kept) << run;
            EXPECT_EQ(TextKit::whitespaceAndNewlinesTrimmed(spaces + u'\r' + spaces + kept +
                                                            spaces + u'\f' + spaces),
                      kept)
                << run;
            EXPECT_EQ(TextKit::trimWhitespaceAndNewlines(spaces + spaces), QString()) << run;
        }
    }
    // A lone surrogate in the set is cut, one that pairs with the unit after
    // or before it is not, however long the run before it.
    const QString high(5, QChar(u'\xD83D'));
    EXPECT_EQ(TextKit::trimCharacters(high + u'\xDE00', u"\xD83D"), u"\U0001F600"_s);
    const QString low(5, QChar(u'\xDE00'));
    EXPECT_EQ(TextKit::trimCharacters(u'\xD83D' + low, u"\xDE00"), u"\U0001F600"_s);
}

// Blank lines as editors leave them mix spaces, tabs and both line ends:
// texts of every mix, with other white space, kept characters (emoji and
// lone surrogates among them) and their neighbours among the units, are
// trimmed exactly where a walk over each code point stops.
TEST(TextKit, MixedWhiteSpaceIsTrimmedAsEachCharacterWouldBe) {
    const char32_t whiteSpace[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,
                                   0x85,   0xA0,   0x1680, 0x2000, 0x2005, 0x200A,
                                   0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    const auto isWhite = [&](char32_t c) { return std::ranges::count(whiteSpace, c) > 0; };
    const auto byEachCodePoint = [&](QStringView text) {
        qsizetype begin = 0, end = text.size();
        while (begin < end) {
            const TextKit::CodePoint c = TextKit::codePointAt(text, begin);
            if (!isWhite(c.value)) break;
            begin += c.units;
        }
        while (end > begin && isWhite(text[end - 1].unicode())) --end;
        return text.sliced(begin, end - begin).toString();
    };
    const QString pieces[] = {
        u" "_s,      u"\t"_s,     u"\r\n"_s,   u"\n"_s,     u"\r"_s,     u"\v"_s,     u"\f"_s,
        u"  "_s,     u" \t \t"_s, u"\u0085"_s, u"\u00A0"_s, u"\u3000"_s, u"\u2028"_s, u"\u200B"_s,
        u"x"_s,      u"Я"_s,      u"🇩🇪"_s,     u"\u0008"_s, u"\u000E"_s, u"\u001F"_s, u"!"_s,
        u"\u0120"_s, u"\u2020"_s, u"\xD83D"_s, u"\xDE00"_s,
    };
    std::mt19937 random(89);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    for (int round = 0; round < 6000; ++round) {
        QString text;
        for (int i = length(random); i > 0; --i) text += pieces[piece(random)];
        const QString expected = byEachCodePoint(text);
        ASSERT_EQ(TextKit::whitespaceAndNewlinesTrimmed(text), expected) << text.toStdString();
        ASSERT_EQ(TextKit::trimWhitespaceAndNewlines(text), expected) << text.toStdString();
    }
    // Megabytes of mixed blank lines, around a kept text or alone.
    QString blank;
    while (blank.size() < 1'000'000) blank += pieces[piece(random) % 9];
    EXPECT_EQ(TextKit::whitespaceAndNewlinesTrimmed(blank + u"x \r\ny"_s + blank), u"x \r\ny"_s);
    EXPECT_TRUE(TextKit::whitespaceAndNewlinesTrimmed(blank).isEmpty());
}

TEST(TextKit, TrimCharactersCutsOnlyTheSetFromBothEnds) {
    using namespace Qt::StringLiterals;
    EXPECT_EQ(TextKit::trimCharacters(u"(.x.y,)"_s, u".,)"), u"(.x.y"_s);
    EXPECT_EQ(TextKit::trimCharacters(u"[::1]"_s, u"[]"), u"::1"_s);
    EXPECT_EQ(TextKit::trimCharacters(u"//"_s, u"/"), QString());
    EXPECT_EQ(TextKit::trimCharacters(u""_s, u"/"), QString());
    EXPECT_EQ(TextKit::trimCharacters(u"\"'/a'\""_s, u"\"'"), u"/a"_s);
    // A character outside the basic plane is never one of the set.
    EXPECT_EQ(TextKit::trimCharacters(u"\U0001F1F7\U0001F1FA."_s, u"."), u"\U0001F1F7\U0001F1FA"_s);
}

// A pair is one code point; a surrogate without its partner stands alone, so
// a walk never skips or merges a unit it cannot pair.
TEST(TextKit, CodePointAtReadsPairsWholeAndLoneSurrogatesAsThemselves) {
    const char16_t high = 0xD83D, low = 0xDE00;
    const struct {
        std::u16string text;
        qsizetype at;
        char32_t value;
        qsizetype units;
    } cases[] = {
        {u"a", 0, U'a', 1},
        {u"я", 0, U'я', 1},
        {{high, low}, 0, U'😀', 2},
        {{high, low}, 1, low, 1},
        {{u'x', high}, 1, high, 1},
        {{high, u'x'}, 0, high, 1},
        {{high, high, low}, 0, high, 1},
        {{high, high, low}, 1, U'😀', 2},
        {{low, high}, 0, low, 1},
    };
    for (const auto& c : cases) {
        const TextKit::CodePoint point = TextKit::codePointAt(QStringView(c.text), c.at);
        EXPECT_EQ(point.value, c.value) << c.at;
        EXPECT_EQ(point.units, c.units) << c.at;
    }
}

// The copy stops just before the first unit sought, at every place in and
// around a step of 32 units, and writes nothing past it; without the unit,
// the whole text is copied.
TEST(TextKit, CopiedUpToStopsBeforeTheFirstUnitSoughtAndWritesNothingPastIt) {
    using Copier = qsizetype (*)(QStringView, char16_t, char16_t*);
    const Copier copiers[] = {TextKit::copiedUpTo, TextKit::copiedUpToScalar};
    std::mt19937 random(89);
    std::uniform_int_distribution<int> unit(0x20, 0x7FF);
    for (const Copier copier : copiers)
        for (qsizetype length = 0; length <= 100; ++length) {
            QString text;
            for (qsizetype k = 0; k < length; ++k) {
                char16_t c = char16_t(unit(random));
                if (c == u'%') c = u'ж';
                text += QChar(c);
            }
            // Sought nowhere, then at every place (a second one after it
            // changes nothing).
            for (qsizetype at = -1; at < length; ++at) {
                QString sought = text;
                if (at >= 0) {
                    sought[at] = u'%';
                    if (at + 5 < length) sought[at + 5] = u'%';
                }
                std::vector<char16_t> out(std::size_t(length) + 8, u'#');
                const qsizetype copied = copier(sought, u'%', out.data());
                const qsizetype expected = at >= 0 ? at : length;
                ASSERT_EQ(copied, expected) << length << " " << at;
                ASSERT_EQ(QStringView(out.data(), copied), QStringView(sought).first(copied))
                    << length << " " << at;
                ASSERT_TRUE(std::all_of(out.begin() + copied, out.end(),
                                        [](char16_t c) { return c == u'#'; }))
                    << "written past the unit: " << length << " " << at;
            }
        }
}
