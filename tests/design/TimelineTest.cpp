/*
 * Checks the rules that turn times, titles, tones and text sizes into the words, colours and
 * measures of timeline rows, dividers, the next-up card, status pills and loading skeletons. Rules
 * are called directly, as with TimelineRow::timeColor, and several are checked again through the
 * look structs that the make functions and TimelineLooks build from the same inputs. Many tests
 * loop over a table of cases and add the input to the failure message. Text size is the input that
 * switches most layouts. The tests share only the size constants below, so their order does not
 * matter.
 */
#include "TestSupport.h"

#include "cards/SkeletonBlock.h"
#include "cards/StatusPill.h"
#include "cards/StatusPillLookSource.h"
#include "timeline/GlassBone.h"
#include "timeline/NextUpCard.h"
#include "timeline/NextUpCardLookSource.h"
#include "timeline/TimelineClock.h"
#include "timeline/TimelineDivider.h"
#include "timeline/TimelineLooks.h"
#include "timeline/TimelineRow.h"
#include "timeline/TimelineRowLookSource.h"
#include "tokens/SkyInk.h"
#include "tokens/SkyPalette.h"

using namespace quelt::design;
using namespace Qt::StringLiterals;

namespace {
constexpr auto large = DynamicTypeSize::large;
// xxxLarge and accessibility1 sit on either side of the step into accessibility sizes. Using both
// pins the switch to that step: a poster is still shown at the first and is gone at the second.
constexpr auto xxxLarge = DynamicTypeSize::xxxLarge;
constexpr auto accessibility1 = DynamicTypeSize::accessibility1;
constexpr auto accessibility5 = DynamicTypeSize::accessibility5;
}  // namespace

TEST(TimelineClock, SplitsTheLastWordOfLettersAsThePeriod) {
    struct Case {
        QString text;
        QString clock;
        std::optional<QString> period;
    };
    // The text is cut at its last space, and only if the word after it has a letter and no digit:
    // "p.m." passes despite its dots, while "-" and "P2" fail. Just that one space is dropped, so
    // two spaces before PM leave "8:00 " as the clock, and " PM" leaves an empty clock. Without a
    // cut the text comes back unchanged, trailing space included.
    const Case cases[] = {
        {u"20:00"_s, u"20:00"_s, std::nullopt},
        {u"8:00 PM"_s, u"8:00"_s, u"PM"_s},
        {u"8:00\u202FPM"_s, u"8:00"_s, u"PM"_s},  // narrow no-break space
        {u"8:00\u00A0PM"_s, u"8:00"_s, u"PM"_s},  // no-break space
        {u"8:00 p.m."_s, u"8:00"_s, u"p.m."_s},
        {u"8:00 PM "_s, u"8:00 PM "_s, std::nullopt},  // nothing after the last space
        {u"Mon 20:00"_s, u"Mon 20:00"_s, std::nullopt},
        {u"8:00 P2"_s, u"8:00 P2"_s, std::nullopt},
        {u""_s, u""_s, std::nullopt},
        {u" PM"_s, u""_s, u"PM"_s},
        {u"a b c"_s, u"a b"_s, u"c"_s},
        {u"20:00 вечера"_s, u"20:00"_s, u"вечера"_s},  // any script
        {u"午後 8:00"_s, u"午後 8:00"_s, std::nullopt},
        {u"8:00 PM\u0301"_s, u"8:00"_s, u"PM\u0301"_s},  // a mark rides on its letter
        // A space carrying a combining mark is another character, no separator.
        {u"8:00 \u0301PM"_s, u"8:00 \u0301PM"_s, std::nullopt},
        {u"8:00 -"_s, u"8:00 -"_s, std::nullopt},
        {u"8:00  PM"_s, u"8:00 "_s, u"PM"_s},  // earlier spaces stay in the clock
        {u"\U0001D400M 1"_s, u"\U0001D400M 1"_s, std::nullopt},
        {u"1 \U0001D400M"_s, u"1"_s, u"\U0001D400M"_s},  // a letter beyond the BMP
    };
    for (const Case& c : cases) {
        const auto parts = TimelineClock::parts(c.text);
        EXPECT_EQ(parts.clock, c.clock) << c.text.toStdString();
        // Comparing optionals tells a missing period from an empty one, so a period of "" would
        // fail where nullopt is expected.
        EXPECT_EQ(parts.period, c.period) << c.text.toStdString();
    }
}

TEST(TimelineRow, SpokenLabelsNeverDoubleAComma) {
    struct Case {
        QString title, subtitle;
        std::optional<QString> time;
        bool showsTime;
        DynamicTypeSize size;
        QString spoken;
    };
    const QString allDay = TimelineRow::allDay();
    // The label joins the non-empty parts with ", ". A missing time and an empty time differ:
    // nullopt is spoken as the all-day words, while "" adds nothing. Both are left out when
    // showsTime is false or the size is an accessibility one, which is why the accessibility5 case
    // with no time and no subtitle yields the title alone.
    const Case cases[] = {
        {u"Дюна"_s, u"Фильм"_s, u"20:00"_s, true, large, u"Дюна, Фильм, 20:00"_s},
        {u"Дюна"_s, u""_s, u"20:00"_s, true, large, u"Дюна, 20:00"_s},
        {u""_s, u"Фильм"_s, u"20:00"_s, true, large, u"Фильм, 20:00"_s},
        {u""_s, u""_s, u"20:00"_s, true, large, u"20:00"_s},
        {u"Дюна"_s, u"Фильм"_s, u"8:00 PM"_s, true, large, u"Дюна, Фильм, 8:00 PM"_s},
        {u"Дюна"_s, u"Фильм"_s, std::nullopt, true, large, u"Дюна, Фильм, "_s + allDay},
        // An empty time is an empty part, not a doubled comma.
        {u"Дюна"_s, u"Фильм"_s, u""_s, true, large, u"Дюна, Фильм"_s},
        {u"Дюна"_s, u"Фильм"_s, u"20:00"_s, false, large, u"Дюна, Фильм"_s},
        {u"Дюна"_s, u"Фильм"_s, std::nullopt, false, large, u"Дюна, Фильм"_s},
        // At an accessibility size the time is read in the subtitle line only.
        {u"Дюна"_s, u"Фильм"_s, u"20:00"_s, true, accessibility1, u"Дюна, Фильм"_s},
        {u"Дюна"_s, u""_s, std::nullopt, true, accessibility5, u"Дюна"_s},
        {u"Дюна"_s, u"Фильм"_s, u"20:00"_s, true, xxxLarge, u"Дюна, Фильм, 20:00"_s},
    };
    for (const Case& c : cases) {
        const QString spoken =
            TimelineRow::spokenLabel(c.title, c.subtitle, c.time, c.showsTime, c.size);
        EXPECT_EQ(spoken, c.spoken) << c.spoken.toStdString();
        // These two checks do not depend on the expected text, so a new case with a wrongly typed
        // label still cannot let a doubled, leading or trailing comma through.
        EXPECT_FALSE(spoken.contains(u", , "_s));
        EXPECT_FALSE(spoken.startsWith(u", "_s) || spoken.endsWith(u", "_s));
    }
    EXPECT_EQ(allDay, u"весь день"_s);
    EXPECT_EQ(TimelineRow::openHint(), u"Открывает карточку"_s);
}

TEST(TimelineRow, AccessibilitySizesDropTimeAndPosterAndMoveTheTime) {
    struct Case {
        std::optional<QString> time;
        bool showsTime;
        DynamicTypeSize size;
        bool timeColumn, poster;
        QString subtitleLine;
    };
    // The time column needs both showsTime and a size below the accessibility ones; the poster
    // depends on size alone. From accessibility1 up, the time moves in front of the subtitle as
    // "20:00 · Фильм". With no time the subtitle stands alone there, without the all-day words.
    const Case cases[] = {
        {u"20:00"_s, true, large, true, true, u"Фильм"_s},
        {u"20:00"_s, false, large, false, true, u"Фильм"_s},
        {u"20:00"_s, true, xxxLarge, true, true, u"Фильм"_s},
        {u"20:00"_s, true, accessibility1, false, false, u"20:00 · Фильм"_s},
        // showsTime plays no part in the subtitle line.
        {u"20:00"_s, false, accessibility5, false, false, u"20:00 · Фильм"_s},
        {std::nullopt, true, accessibility1, false, false, u"Фильм"_s},
    };
    for (const Case& c : cases) {
        const auto look =
            TimelineRowLookSource::make(c.time, c.showsTime, u"Дюна"_s, u"Фильм"_s, false,
                                        SkyKind::movie, TimelineAccessory::Accessory::Bell, c.size);
        SCOPED_TRACE(c.subtitleLine.toStdString());
        EXPECT_EQ(look.showsTimeColumn, c.timeColumn);
        EXPECT_EQ(look.showsPoster, c.poster);
        EXPECT_EQ(look.subtitleLine, c.subtitleLine);
        // The look holds the toggle as a number, hence the cast. Bell maps to the bell toggle
        // here, and the empty accessory passed in the next test maps to the bookmark.
        EXPECT_EQ(look.toggleKind, int(SkyToggleKind::Kind::Bell));
        EXPECT_EQ(look.kindSymbol, u"film"_s);
    }
    // An empty subtitle still follows the separator.
    EXPECT_EQ(TimelineRow::subtitleLine(u"20:00"_s, u""_s, accessibility1), u"20:00 · "_s);
}

TEST(TimelineRow, TimeColumnColourWidthAndLimits) {
    // The first flag wins: with it set the colour is gold whatever the second says. The second
    // only chooses between primary and secondary ink.
    EXPECT_EQ(TimelineRow::timeColor(true, true), SkyInk::gold);
    EXPECT_EQ(TimelineRow::timeColor(true, false), SkyInk::gold);
    EXPECT_EQ(TimelineRow::timeColor(false, true), SkyInk::primary);
    EXPECT_EQ(TimelineRow::timeColor(false, false), SkyInk::secondary);
    EXPECT_EQ(TimelineRow::timeWidth(large), 50);
    // Only growth is required at larger sizes, so the scaling curve can change without touching
    // this test; the standard width of 50 is exact.
    EXPECT_GT(TimelineRow::timeWidth(xxxLarge), 50);
    EXPECT_EQ(TimelineRow::periodSize(large), 11);

    const auto standard = TimelineRowLookSource::make(u"8:00 PM"_s, true, u"x"_s, u"y"_s, false,
                                                      SkyKind::anime, {}, large);
    EXPECT_EQ(standard.clock, u"8:00"_s);
    EXPECT_TRUE(standard.hasPeriod);
    EXPECT_EQ(standard.period, u"PM"_s);
    EXPECT_EQ(standard.titleLines, 2);
    EXPECT_EQ(standard.clockMinimumScale, 0.75);
    EXPECT_EQ(standard.toggleKind, int(SkyToggleKind::Kind::Bookmark));
    const auto enlarged = TimelineRowLookSource::make(u"20:00"_s, true, u"x"_s, u"y"_s, false,
                                                      SkyKind::anime, {}, xxxLarge);
    // The text changes along with the size: "20:00" has no last word to split off, so there is no
    // period to show.
    EXPECT_FALSE(enlarged.hasPeriod);
    // A count above 1000 means no practical line limit. The exact number is left open, since the
    // rule is only that enlarged text may wrap freely instead of being cut after two lines.
    EXPECT_GT(enlarged.titleLines, 1000);
    EXPECT_GT(enlarged.subtitleLines, 1000);
    EXPECT_EQ(enlarged.clockMinimumScale, 1);
    // All day: the words take up to two lines.
    const auto allDay = TimelineRowLookSource::make(std::nullopt, true, u"x"_s, u"y"_s, true,
                                                    SkyKind::anime, {}, large);
    // A missing time clears hasTime. The gold below comes from the fifth argument, which is true
    // here and false in the two looks above.
    EXPECT_FALSE(allDay.hasTime);
    EXPECT_EQ(allDay.allDayLines, 2);
    EXPECT_EQ(allDay.timeColor, SkyInk::gold.toQColor());
}

TEST(TimelineDivider, OneDevicePixelUnderTheTextColumn) {
    // The height is one point divided by the scale, so scale 2 gives 0.5. Scales below 1 count as
    // 1: 0.5 gives a height of 1, not 2.
    const std::pair<double, double> heights[] = {{1, 1}, {2, 0.5}, {3, 1.0 / 3}, {0.5, 1}};
    for (const auto& [scale, height] : heights) {
        EXPECT_DOUBLE_EQ(TimelineDivider::height(scale), height) << scale;
        EXPECT_DOUBLE_EQ(TimelineLooks().divider(true, scale).height, height) << scale;
    }
    EXPECT_EQ(TimelineDivider::leadingInset(true), 118);
    // Ties the inset to the row's own constant, so changing one without the other fails even if
    // the 118 above is updated.
    EXPECT_EQ(TimelineDivider::leadingInset(true), TimelineRow::separatorInset);
    EXPECT_EQ(TimelineDivider::leadingInset(false), 56);
    EXPECT_EQ(TimelineLooks().divider(false, 2).trailingInset, 12);
    EXPECT_EQ(TimelineLooks().divider(false, 2).color, SkyInk::hairline.toQColor());
}

TEST(GlassBone, FadesBetweenTwoWhitesOverOnePointOneSeconds) {
    EXPECT_EQ(GlassBone::opacity(false), 0.14);
    EXPECT_EQ(GlassBone::opacity(true), 0.07);
    const GlassBoneLook look = TimelineLooks::glassBone();
    EXPECT_EQ(look.fadeDuration, 1100);
    // The fill is opaque white, so the pulse comes entirely from the two opacities, 0.14 and 0.07.
    // The duration is in milliseconds.
    EXPECT_EQ(look.fill, QColor(Qt::white));
    EXPECT_EQ(TimelineLooks::skeleton().posterWidth, 44);
    EXPECT_EQ(TimelineLooks::skeleton().posterHeight, 66);
}

TEST(TimelineLooks, FitScaleShrinksOneLineDownToItsFloor) {
    struct Case {
        double available, natural, minimum, scale;
    };
    // The scale is available / natural, kept between the minimum and 1. So 80 / 100 gives 0.8, 10
    // / 100 is raised to 0.55, and 200 / 100 is held at 1 because text is never enlarged. A
    // minimum of 1 turns shrinking off. A natural width of 0 gives 1 rather than a division by
    // zero, and a negative available width ends at the minimum.
    const Case cases[] = {
        {200, 100, 0.55, 1}, {100, 100, 0.55, 1}, {80, 100, 0.55, 0.8},  {10, 100, 0.55, 0.55},
        {80, 100, 1, 1},     {0, 0, 0.55, 1},     {-5, 100, 0.55, 0.55},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TimelineLooks().fitScale(c.available, c.natural, c.minimum), c.scale)
            << c.available << ' ' << c.natural;
}

TEST(NextUpCard, SpokenLabelKeepsItsCommaAndPosterLeavesAtAccessibilitySizes) {
    EXPECT_EQ(NextUpCard::spokenLabel(u"Сегодня"_s, u"20:00"_s, u"Дюна"_s, u"Фильм"_s),
              u"Сегодня 20:00. Дюна, Фильм"_s);
    // Unlike TimelineRow::spokenLabel, this one does not skip an empty subtitle, so the label ends
    // in ", ".
    EXPECT_EQ(NextUpCard::spokenLabel(u"Сегодня"_s, u"20:00"_s, u"Дюна"_s, u""_s),
              u"Сегодня 20:00. Дюна, "_s);
    EXPECT_TRUE(NextUpCard::showsPoster(xxxLarge));
    EXPECT_FALSE(NextUpCard::showsPoster(accessibility1));
    // The value shrinks on its single line at the standard size. At xxxLarge the minimum is 1,
    // which makes fitScale return 1.
    EXPECT_EQ(NextUpCard::valueMinimumScale(large), 0.55);
    EXPECT_EQ(NextUpCard::valueMinimumScale(xxxLarge), 1);
    EXPECT_EQ(NextUpCard::leadColor(true), SkyInk::gold);
    EXPECT_EQ(NextUpCard::leadColor(false), SkyInk::secondary);
    const auto standard = NextUpCardLookSource::make(u"a"_s, u"b"_s, u"c"_s, u"d"_s, false, large);
    EXPECT_EQ(standard.valueLines, 1);
    EXPECT_EQ(standard.titleLines, 2);
    EXPECT_EQ(standard.subtitleLines, 1);
    const auto huge =
        NextUpCardLookSource::make(u"a"_s, u"b"_s, u"c"_s, u"d"_s, true, accessibility1);
    EXPECT_FALSE(huge.showsPoster);
    EXPECT_GT(huge.valueLines, 1000);
    EXPECT_EQ(huge.leadColor, SkyInk::gold.toQColor());
}

TEST(StatusPill, ColoursFollowTheToneAlone) {
    using Tone = StatusPill::Tone;
    // Ok and Sun share a background and differ only in ink. A value outside the enum, here 42,
    // gets the same pair as Muted, so an unknown tone still has readable colours.
    const std::tuple<Tone, SkyColor, SkyColor> cases[] = {
        {Tone::Ok, SkyColor::black(0.22), SkyColor{0.45, 0.92, 0.62, 1}},
        {Tone::Muted, SkyColor::white(0.14), SkyInk::primary},
        {Tone::Sun, SkyColor::black(0.22), SkyInk::gold},
        {Tone::Bad, SkyColor::black(0.24), SkyInk::warning},
        {Tone::Paper, SkyColor::white(0.10), SkyInk::secondary},
        {Tone(42), SkyColor::white(0.14), SkyInk::primary},
    };
    for (const auto& [tone, background, foreground] : cases) {
        EXPECT_EQ(StatusPill::colors(tone), (StatusPill::Colors{background, foreground}))
            << int(tone);
        const auto look = StatusPillLookSource::make(tone, u"x"_s, std::nullopt, large);
        EXPECT_EQ(look.background, background.toQColor());
        EXPECT_EQ(look.foreground, foreground.toQColor());
    }
}

TEST(StatusPill, TheWordIsUpperCasedVerbatimOrLookedUp) {
    // Without a verbatim word the key is looked up, and a key with no translation comes back as
    // itself before upper-casing. A verbatim word replaces the key whenever the optional is set,
    // even if it is empty.
    EXPECT_EQ(StatusPill::word(u"в эфире"_s, std::nullopt), u"В ЭФИРЕ"_s);
    EXPECT_EQ(StatusPill::word(u"ключ"_s, u"live"_s), u"LIVE"_s);
    EXPECT_EQ(StatusPill::word(u"ключ"_s, u""_s), u""_s);  // an empty verbatim word wins
    EXPECT_EQ(StatusPill::word(u"<b>x</b>"_s, std::nullopt), u"<B>X</B>"_s);
    // Upper-casing can lengthen a word: the six letters of straße become seven, so nothing may
    // assume equal lengths.
    EXPECT_EQ(StatusPill::word(u""_s, u"straße"_s), u"STRASSE"_s);
    EXPECT_EQ(StatusPill::wordSize(large), 10.5);
    EXPECT_GT(StatusPill::wordSize(accessibility5), 10.5);
}

TEST(SkeletonBlock, BlockAndBandColoursFollowTheScheme) {
    const SkyPalette& light = SkyPalette::light();
    const SkyPalette& dark = SkyPalette::dark();
    EXPECT_EQ(SkeletonBlock::base(dark, SkyColorScheme::dark), dark.paper2);
    // The light block multiplies the opacity the colour already has by 0.75 instead of setting it
    // to 0.75, so a palette change carries through.
    EXPECT_EQ(SkeletonBlock::base(light, SkyColorScheme::light),
              light.accentSoft.withOpacity(light.accentSoft.opacity * 0.75));
    EXPECT_EQ(SkeletonBlock::bandWhite(SkyColorScheme::dark), SkyColor::white(0.07));
    EXPECT_EQ(SkeletonBlock::bandWhite(SkyColorScheme::light), SkyColor::white(0.85));
    // The first number is 0.7 of the width. The second is the offset: minus 0.7 of the width
    // before the run, the full width after it. Widths below 1 count as 1, so both 0 and 0.5 end at
    // {0.7, 1} and the band never has zero width.
    const std::tuple<double, bool, SkeletonBlock::Band> bands[] = {
        {100, false, {70, -70}}, {100, true, {70, 100}}, {0, false, {0.7, -0.7}},
        {0, true, {0.7, 1}},     {0.5, true, {0.7, 1}},
    };
    for (const auto& [width, run, band] : bands)
        EXPECT_EQ(SkeletonBlock::band(width, run), band) << width << ' ' << run;
}
