/*
 * Checks the small value types behind playback: number text, episode keys, marks, subtitles and
 * dub answers. Episode keys are built from the number text, so its format decides whether two
 * episodes share an identity. The remaining tests fix what counts as equal, and that equal values
 * hash alike.
 */
#include "vesk/PlayEpisode.h"
#include "vesk/PlayParse.h"
#include "vesk/VeskNumText.h"

#include "TestSupport.h"

#include <cmath>
#include <limits>

using namespace quelt;
using namespace Qt::StringLiterals;

TEST(VeskNumText, WritesWholeNumbersAsDigitsAndOthersInShortestForm) {
    struct Case {
        double number;
        const char* text;
    };
    // Whole numbers below 1e15 in magnitude are written as digits; from there on the exponent form
    // is used. Negative zero loses its sign, and 0.1 + 0.2 keeps the 17 digits needed to read back
    // the same double.
    const Case cases[] = {
        {7.0, "7"},
        {7.5, "7.5"},
        {-0.0, "0"},
        {0.0, "0"},
        {-2, "-2"},
        {0.25, "0.25"},
        {10.5, "10.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1e+15"},
        {-1e15, "-1e+15"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(veskNumText(c.number), QString::fromLatin1(c.text)) << c.text;
}

TEST(VeskNumText, IgnoresTheUserLocale) {
    test::RussianLocale russian;
    // A Russian locale would write a comma, which would change keys with the user's settings.
    EXPECT_EQ(veskNumText(12.5), u"12.5"_s);
}

TEST(PlayEpisode, KeyNamesSeasonAndNumber) {
    struct Case {
        qint64 season;
        double num;
        const char* key;
        bool film;
    };
    // film() is true when the number is zero, whatever the season; -0.0 compares equal to zero and
    // gives the key "4:0".
    const Case cases[] = {
        {1, 3, "1:3", false},     {2, 10.5, "2:10.5", false}, {0, 0, "0:0", true},
        {3, 0.5, "3:0.5", false}, {4, -0.0, "4:0", true},     {-1, 2, "-1:2", false},
    };
    for (const Case& c : cases) {
        PlayEpisode episode{.season = c.season, .num = c.num};
        EXPECT_EQ(episode.key(), QString::fromLatin1(c.key));
        EXPECT_EQ(episode.id(), episode.key());
        EXPECT_EQ(episode.film(), c.film) << c.key;
    }
}

TEST(PlayEpisode, PosterTakesPartInEqualityButNotInIdentity) {
    const PlayEpisode a{.season = 1, .num = 2, .hls = u"h"_s};
    PlayEpisode b = a;
    b.poster = u"/api/shot/1/2"_s;
    // Equality notices the new poster, so a change can be detected while the key still finds the
    // same episode.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.key(), b.key());
}

TEST(PlayRecords, MarksCompareAndHashAsFloats) {
    const PlayMark a{10, 20, u"Опенинг"_s};
    EXPECT_EQ(a, (PlayMark{10, 20, u"Опенинг"_s}));
    EXPECT_EQ(qHash(a, 7), qHash(PlayMark{10, 20, u"Опенинг"_s}, 7));
    EXPECT_EQ((PlayMark{0.0, 5, u""_s}), (PlayMark{-0.0, 5, u""_s}));
    // 0.0 and -0.0 compare equal but differ in their bits, so hashing raw bytes would break
    // lookups in hashed containers.
    EXPECT_EQ(qHash(PlayMark{0.0, 5, u""_s}, 3), qHash(PlayMark{-0.0, 5, u""_s}, 3));
    const PlayMark notANumber{std::nan(""), 20, u""_s};
    EXPECT_FALSE(notANumber == notANumber);
    EXPECT_EQ(qHash(PlaySub{u"RU"_s, u"u"_s}, 1), qHash(PlaySub{u"RU"_s, u"u"_s}, 1));
}

TEST(PlayRecords, DubAnswerTellsAnAbsentFileListFromAnEmptyOne) {
    const PlayParse::DubAnswer absent{true, {}, std::nullopt};
    // An optional holding an empty list is not the same as an empty optional.
    const PlayParse::DubAnswer empty{true, {}, QList<PlayParse::DubAnswer::File>{}};
    EXPECT_NE(absent, empty);
    EXPECT_EQ(absent, (PlayParse::DubAnswer{true, {}, std::nullopt}));
    const PlayParse::DubAnswer one{true, {}, QList<PlayParse::DubAnswer::File>{{720, u"a"_s}}};
    EXPECT_NE(one,
              (PlayParse::DubAnswer{true, {}, QList<PlayParse::DubAnswer::File>{{1080, u"a"_s}}}));
    EXPECT_NE(one,
              (PlayParse::DubAnswer{true, {}, QList<PlayParse::DubAnswer::File>{{720, u"b"_s}}}));
}
