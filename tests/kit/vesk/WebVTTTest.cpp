/*
 * Checks how subtitle text becomes timed cues and how the text for a moment is found. One sample
 * goes through fromParsing with different line ends, while seconds and clean are tested alone with
 * tables. The lookup tests build their cue lists by hand, and both the constructor and the parser
 * have to leave the cues sorted by start.
 */
#include "vesk/WebVTT.h"

#include "TestSupport.h"

#include <cmath>
#include <limits>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// Two cues survive. The note is skipped although it holds an arrow, the tag-only cue is empty once
// cleaned, and zero length, reversed times, a second arrow or an unreadable start each drop a cue.
const QString sample =
    u"WEBVTT\n\nNOTE a note --> not a cue\nstill the note\n\n"
    u"1\n00:00:01.000 --> 00:00:04.000 align:start position:10%\n<v Ann>Привет</v>\n"
    u"  &amp;lt;b&amp;gt;  \n\n"
    u"00:02.500 --> 00:03.000\n{\\an8}Сверху\n\n\n"
    u"00:00:05,000 --> 00:00:06,000\n<i></i>\n\n"
    u"00:00:07.000 --> 00:00:07.000\nzero\n\n"
    u"00:00:09.000 --> 00:00:08.000\nreversed\n\n"
    u"00:00:10.000 --> 00:00:11.000 --> 00:00:12.000\ntwo arrows\n\n"
    u"bad --> 00:00:13.000\nbad start\n"_s;

}  // namespace

TEST(WebVTT, ReadsCuesAndIgnoresEverythingElse) {
    const WebVTT vtt = WebVTT::fromParsing(sample);
    EXPECT_EQ(vtt.cues, (QList<WebVTT::Cue>{{1, 4, u"Привет\n<b>"_s}, {2.5, 3, u"Сверху"_s}}));
}

TEST(WebVTT, LineEndsAllReadAsLineFeeds) {
    const WebVTT lf = WebVTT::fromParsing(sample);
    QString crlf = sample;
    crlf.replace(u"\n"_s, u"\r\n"_s);
    QString cr = sample;
    cr.replace(u'\n', u'\r');
    EXPECT_EQ(WebVTT::fromParsing(crlf), lf);
    EXPECT_EQ(WebVTT::fromParsing(cr), lf);
}

TEST(WebVTT, Timestamps) {
    // A real negative result is possible (-1:30 gives -60 + 30 = -30), so no row may expect
    // exactly -1.
    constexpr double none = -1;
    struct Case {
        const char* text;
        double seconds;
    };
    // Empty parts are skipped, not read as zero: 1::2 is 1 * 60 + 2 = 62, not 3602. 1e308 is
    // finite, but times 60 it overflows, so that row gives nothing.
    const Case cases[] = {
        {"00:01:02,500", 62.5},
        {"1::2", 62},
        {"5", none},
        {"1:2:3:4", none},
        {"00: 01", none},
        {" 00:01 ", 1},
        {"\t01:02:03.5", 3723.5},
        {"100:00:00", 360000},
        {"+1:+2", 62},
        {"+-1:2", none},
        {"++1:2", none},
        {"-1:30", -30},
        {"1:2x", none},
        {"1:nan", none},
        {"1:inf", none},
        {"1:0x10", none},
        {"1:1e400", none},
        {"1e308:1e308", none},
        {"١:٢", none},
        {"", none},
        {"::", none},
    };
    for (const Case& c : cases) {
        const auto read = WebVTT::seconds(QString::fromUtf8(c.text));
        if (c.seconds == none)
            EXPECT_EQ(read, std::nullopt) << c.text;
        else
            EXPECT_EQ(read, c.seconds) << c.text;
    }
    test::RussianLocale russian;
    EXPECT_EQ(WebVTT::seconds(u"00:01.5"_s), 1.5);
}

TEST(WebVTT, CleansOneLine) {
    struct Case {
        const char* line;
        const char* clean;
    };
    // Tags go before entities are decoded, or the <i> made from &lt;i&gt; would vanish too. &amp;
    // is decoded before &lt;, so &amp;lt; ends as a bare <.
    const Case cases[] = {
        {"&amp;lt;", "<"},
        {"&lt;i&gt;", "<i>"},
        {"a&nbsp;b", "a b"},
        {"<c.yellow>text</c>", "text"},
        {"a<b<c>d", "ad"},
        {"a < b", "a < b"},
        {"x<y>z<", "xz<"},
        {"{\\an8}top", "top"},
        {"{an8}kept", "{an8}kept"},
        {"{\\pos(1,2)", "{\\pos(1,2)"},
        {"<00:00:01.000>word", "word"},
        {" \t padded \t", "padded"},
        {"&AMP;", "&AMP;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebVTT::clean(QString::fromUtf8(c.line)), QString::fromUtf8(c.clean)) << c.line;
}

TEST(WebVTT, TextAtTime) {
    // A cue covers its start but not its end: at 3 the second cue is already over, at 1 the first
    // already shows.
    const WebVTT vtt({{1, 5, u"first"_s}, {2, 3, u"second"_s}, {10, 11, u"late"_s}});
    struct Case {
        double t;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {0.5, std::nullopt}, {1, u"first"_s},   {2.5, u"first\nsecond"_s},    {3, u"first"_s},
        {5, std::nullopt},   {10.5, u"late"_s}, {std::nan(""), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(vtt.textAt(c.t), c.text) << c.t;
    EXPECT_EQ(WebVTT().textAt(1), std::nullopt);
}

TEST(WebVTT, OnlyTheLastEightStartedCuesAreLookedAt) {
    // At 8.7 the last eight started cues are 1 to 8, and the newest ended at 8.5. With cue 8
    // removed, the long one is the eighth back and is found at 7.7.
    QList<WebVTT::Cue> cues{{0, 100, u"long"_s}};
    for (int i = 1; i <= 8; ++i) cues.append({double(i), double(i) + 0.5, u"short"_s});
    EXPECT_EQ(WebVTT(cues).textAt(8.7), std::nullopt);  // the long cue started nine cues back
    cues.removeLast();
    EXPECT_EQ(WebVTT(cues).textAt(7.7), u"long"_s);
}

TEST(WebVTT, SortingIsStableAndSurvivesNaN) {
    // NaN compares false with everything, so a plain less-than is no valid sort order; the NaN
    // start has to go last.
    const WebVTT vtt({{3, 4, u"c"_s}, {1, 2, u"a"_s}, {std::nan(""), 9, u"n"_s}, {1, 3, u"b"_s}});
    ASSERT_EQ(vtt.cues.size(), 4);
    EXPECT_EQ(vtt.cues[0].text, u"a"_s);
    EXPECT_EQ(vtt.cues[1].text, u"b"_s);
    EXPECT_EQ(vtt.cues[2].text, u"c"_s);
    EXPECT_EQ(vtt.cues[3].text, u"n"_s);

    const WebVTT parsed = WebVTT::fromParsing(
        u"00:05.000 --> 00:06.000\nB\n\n00:01.000 --> 00:02.000\nA\n\n"
        u"00:05.000 --> 00:07.000\nC"_s);
    EXPECT_EQ(parsed.cues, (QList<WebVTT::Cue>{{1, 2, u"A"_s}, {5, 6, u"B"_s}, {5, 7, u"C"_s}}));
}
