/*
 * Checks the phrases for releases that ReleaseText builds from a given now, a calendar, a locale
 * and a list of preferred languages. Because now is handed in, the expectations don't depend on
 * the day the tests run. Small pieces such as the day phrase turn up again inside when, pill,
 * subtitle and countdown, so a change to one of them shows in several tables. Days are counted as
 * calendar days in the given calendar, while the countdown goes by elapsed time. Later cases cover
 * plural forms, number formatting and other locales.
 */
#include "releases/ReleaseText.h"

#include "ReleaseTestEvents.h"
#include "TestSupport.h"
#include "releases/ReleaseCalendar.h"

using namespace quelt;
using test::dated;
using test::moscowTime;
using test::timed;

namespace {

const QLocale russian(QLocale::Russian, QLocale::Russia);

// Moscow days, Russian formats and Russian as the only preferred language; cases that need another
// viewer build ReleaseText themselves.
ReleaseText russianText(const QDateTime& now) {
    return ReleaseText(now, ReleaseCalendar::moscow(), russian, {QStringLiteral("ru")});
}

QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

// Monday 28 December 2026, 23:50 in Moscow: ten minutes before a new day, a
// few before a new year.
class ReleaseTextLateMonday : public ::testing::Test {
protected:
    const QDateTime now = moscowTime(2026, 12, 28, 23, 50);
    const ReleaseText text = russianText(now);
};

TEST_F(ReleaseTextLateMonday, DayPhrases) {
    struct Case {
        QDateTime at;
        const char* day;
        const char* dayHeader;
    };
    // Distance is counted in calendar days, not hours: 00:05 on the 29th is 15 minutes away yet
    // "завтра", and 00:00 on the 28th is almost a day back yet "сегодня". day names a weekday from
    // two to six days ahead, so 3 January at 23:59 is "в вс" and 4 January, a minute later, is a
    // date. dayHeader does the opposite and names weekdays two to six days back: 22 December gets
    // "во вторник", 21 December its date.
    const Case cases[] = {
        {moscowTime(2026, 12, 21, 12), "21 дек.", "21 декабря"},  // a week back
        {moscowTime(2026, 12, 22, 12), "22 дек.", "во вторник"},  // six days back
        {moscowTime(2026, 12, 26, 12), "26 дек.", "в субботу"},   // two days back
        {moscowTime(2026, 12, 27, 23, 59), "вчера", "Вчера"},
        {moscowTime(2026, 12, 28, 0, 0), "сегодня", "Сегодня"},
        {moscowTime(2026, 12, 29, 0, 5), "завтра", "Завтра"},
        {moscowTime(2026, 12, 30, 12), "в ср", "30 декабря"},
        {moscowTime(2027, 1, 1, 0, 0), "в пт", "1 января"},
        {moscowTime(2027, 1, 3, 23, 59), "в вс", "3 января"},
        {moscowTime(2027, 1, 4, 0, 0), "4 янв.", "4 января"},  // a week ahead
        {moscowTime(2027, 5, 9, 18), "9 мая", "9 мая"},
        {moscowTime(2027, 6, 1, 18), "1 июн.", "1 июня"},
        {moscowTime(2027, 9, 20, 18), "20 сент.", "20 сентября"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text.day(c.at), s(c.day)) << testing::PrintToString(c.at);
        EXPECT_EQ(text.dayHeader(c.at), s(c.dayHeader)) << testing::PrintToString(c.at);
    }
    EXPECT_EQ(text.todayEyebrow(), s("понедельник, 28 декабря"));
}

TEST_F(ReleaseTextLateMonday, EventPhrases) {
    struct Case {
        const char* what;
        ReleaseEvent event;
        const char* when;
        const char* pill;
        const char* subtitle;  // not under a day header
        const char* lead;
        const char* value;
    };
    // A timed release adds its clock to the day in when; a date-only one gives the day alone. pill
    // is shorter: a timed release shows just the time, except that yesterday and tomorrow keep
    // their day word. A date-only pill uses the date where when uses a weekday, so 1 January is "1
    // янв." against "в пт".
    const Case cases[] = {
        {"in 20 minutes, past midnight",
         timed(1, 1, moscowTime(2026, 12, 29, 0, 10), ReleaseKind::anime, 5, 2), "завтра в 00:10",
         "завтра 00:10", "2 сезон, 5 серия · завтра в 00:10", "следующий выход через", "20 мин"},
        {"in 5 minutes", timed(2, 1, moscowTime(2026, 12, 28, 23, 55), ReleaseKind::show, 12.5),
         "сегодня в 23:55", "23:55", "12,5 серия · сегодня в 23:55", "следующий выход через",
         "5 мин"},
        {"an hour ago", timed(3, 1, moscowTime(2026, 12, 28, 22, 50), ReleaseKind::movie, 1),
         "сегодня в 22:50", "22:50", "кино · сегодня в 22:50", "выходит", "сейчас"},
        {"yesterday", timed(4, 1, moscowTime(2026, 12, 27, 9, 5), ReleaseKind::game),
         "вчера в 09:05", "вчера 09:05", "игра · вчера в 09:05", "выходит", "сейчас"},
        {"new year's day, date", dated(5, 1, moscowTime(2027, 1, 1), ReleaseKind::other), "в пт",
         "1 янв.", "релиз · в пт", "следующий выход", "в пт"},
        {"new year, timed 18:30", timed(6, 1, moscowTime(2027, 1, 1, 18, 30)), "в пт в 18:30",
         "18:30", "сериал · в пт в 18:30", "следующий выход", "в пт в 18:30"},
        {"tomorrow, date", dated(7, 1, moscowTime(2026, 12, 29)), "завтра", "завтра",
         "сериал · завтра", "следующий выход", "завтра"},
        {"today, date", dated(8, 1, moscowTime(2026, 12, 28)), "сегодня", "сегодня",
         "сериал · сегодня", "следующий выход", "сегодня"},
        {"in May", dated(9, 1, moscowTime(2027, 5, 9)), "9 мая", "9 мая", "сериал · 9 мая",
         "следующий выход", "9 мая"},
        {"in June", timed(10, 1, moscowTime(2027, 6, 1, 9, 5)), "1 июн. в 09:05", "09:05",
         "сериал · 1 июн. в 09:05", "следующий выход", "1 июн. в 09:05"},
        {"in September", dated(11, 1, moscowTime(2027, 9, 20)), "20 сент.", "20 сент.",
         "сериал · 20 сент.", "следующий выход", "20 сент."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text.when(c.event), s(c.when)) << c.what;
        EXPECT_EQ(text.pill(c.event), s(c.pill)) << c.what;
        EXPECT_EQ(text.subtitle(c.event, false), s(c.subtitle)) << c.what;
        // A timed release that has passed reads "сейчас" whatever its day phrase says: the one at
        // 09:05 yesterday is almost 39 hours back.
        EXPECT_EQ(text.countdown(c.event), (ReleaseText::Countdown{s(c.lead), s(c.value)}))
            << c.what;
    }
    EXPECT_EQ(text.todayEyebrow(), s("понедельник, 28 декабря"));
}

TEST_F(ReleaseTextLateMonday, DayOffsetsCrossTheYear) {
    EXPECT_EQ(text.dayOffset(timed(1, 1, moscowTime(2026, 12, 29, 0, 10))), 1);
    EXPECT_EQ(text.dayOffset(dated(1, 1, moscowTime(2027, 1, 1))), 4);
    // 28 December is day 362 of 2026, so 1 January lies 1 - 362 = -361 days away.
    EXPECT_EQ(text.dayOffset(dated(1, 1, moscowTime(2026, 1, 1))), -361);
    // A viewer in Tokyo is already on Tuesday; the date-only release of
    // Monday in Moscow is yesterday there.
    const ReleaseText tokyo(now, Calendar(QTimeZone(QByteArrayLiteral("Asia/Tokyo"))), russian,
                            {u"ru"_qs});
    // 23:50 in Moscow (UTC+3) is 20:50 UTC and 05:50 on the 29th in Tokyo (UTC+9), so the same now
    // gives another today.
    EXPECT_EQ(tokyo.dayOffset(dated(1, 1, moscowTime(2026, 12, 28))), -1);
    EXPECT_EQ(tokyo.todayEyebrow(), s("вторник, 29 декабря"));
}

// The examples with now Thursday 10 December 2026, 15:00 in Moscow.
TEST(ReleaseText, ReproducesTheThursdayExamples) {
    const ReleaseText text = russianText(moscowTime(2026, 12, 10, 15));
    const auto at = [](int day, int h = 12, int m = 0) { return moscowTime(2026, 12, day, h, m); };
    EXPECT_EQ(text.what(timed(1, 1, at(10), ReleaseKind::anime, 5, 2)), s("2 сезон, 5 серия"));
    // A season of 0 is left out of the phrase. A movie, as below, gets its kind word even when it
    // has a number.
    EXPECT_EQ(text.what(timed(1, 1, at(10), ReleaseKind::show, 12.5, 0)), s("12,5 серия"));
    EXPECT_EQ(text.what(timed(1, 1, at(10), ReleaseKind::movie, 1)), s("кино"));
    EXPECT_EQ(text.episodes(3), s("3 серии"));
    EXPECT_EQ(text.episodes(5), s("5 серий"));
    EXPECT_EQ(text.episodes(21), s("21 серия"));
    EXPECT_EQ(text.statusWord(TitleDetail::Status::released), s("вышло"));
    EXPECT_EQ(text.statusWord(TitleDetail::Status::ongoing), s("выходит"));
    EXPECT_EQ(text.statusWord(TitleDetail::Status::announced), s("анонс"));
    EXPECT_EQ(text.statusWord(TitleDetail::Status::ended), s("завершено"));
    // An unknown status has no word, and the result is nullopt, not an empty string.
    EXPECT_EQ(text.statusWord(TitleDetail::Status::unknown), std::nullopt);
    EXPECT_EQ(text.day(at(9)), s("вчера"));
    EXPECT_EQ(text.day(at(10)), s("сегодня"));
    EXPECT_EQ(text.day(at(11)), s("завтра"));
    EXPECT_EQ(text.day(at(12)), s("в сб"));
    // Tuesday takes "во" where Saturday takes "в". The 17th is seven days ahead, past the weekday
    // range, and the 7th lies in the past, so both get dates.
    EXPECT_EQ(text.day(at(15)), s("во вт"));
    EXPECT_EQ(text.day(at(17)), s("17 дек."));
    EXPECT_EQ(text.day(at(7)), s("7 дек."));
    EXPECT_EQ(text.when(at(11, 16)), s("завтра в 16:00"));
    EXPECT_EQ(text.when(at(12, 18, 30)), s("в сб в 18:30"));
    EXPECT_EQ(text.when(timed(1, 1, at(11, 16))), s("завтра в 16:00"));
    EXPECT_EQ(text.pill(timed(1, 1, at(11, 16))), s("завтра 16:00"));
    EXPECT_EQ(text.pill(timed(1, 1, at(10, 18, 30))), s("18:30"));
    EXPECT_EQ(text.pill(dated(1, 1, at(13, 0))), s("13 дек."));
    const ReleaseEvent anime = timed(1, 1, at(10, 18, 30), ReleaseKind::anime, 5, 2);
    EXPECT_EQ(text.subtitle(anime, false), s("2 сезон, 5 серия · сегодня в 18:30"));
    // Under a day header the subtitle drops the day: a timed release keeps its clock, and a
    // date-only one has nothing left but what it is.
    EXPECT_EQ(text.subtitle(anime, true), s("2 сезон, 5 серия · 18:30"));
    EXPECT_EQ(text.subtitle(dated(1, 1, at(11, 0), ReleaseKind::movie), false), s("кино · завтра"));
    EXPECT_EQ(text.subtitle(dated(1, 1, at(11, 0), ReleaseKind::movie), true), s("кино"));
    using C = ReleaseText::Countdown;
    EXPECT_EQ(text.countdown(timed(1, 1, at(10, 15, 45))),
              (C{s("следующий выход через"), s("45 мин")}));
    EXPECT_EQ(text.countdown(timed(1, 1, at(10, 17, 20))),
              (C{s("следующий выход через"), s("2 ч 20 мин")}));
    EXPECT_EQ(text.countdown(timed(1, 1, at(11, 16))),
              (C{s("следующий выход"), s("завтра в 16:00")}));
    EXPECT_EQ(text.countdown(timed(1, 1, moscowTime(2026, 12, 10, 15, 0, 30))),
              (C{s("выходит"), s("сейчас")}));
    EXPECT_EQ(text.dayHeader(at(10)), s("Сегодня"));
    EXPECT_EQ(text.dayHeader(at(7)), s("в понедельник"));
    EXPECT_EQ(text.dayHeader(at(13)), s("13 декабря"));
    EXPECT_EQ(text.todayEyebrow(), s("четверг, 10 декабря"));
}

TEST(ReleaseText, CountdownEdges) {
    const QDateTime now = moscowTime(2026, 12, 10, 15);
    const ReleaseText text = russianText(now);
    struct Case {
        qint64 seconds;
        const char* lead;
        const char* value;
    };
    // The limits are tried from both sides. Under 60 seconds counts as now, and so does the past.
    // From there the rest is cut, not rounded, to whole minutes: 3599 seconds give 59 minutes, and
    // 3600 give "1 ч" with the zero minutes left out. At exactly 24 hours the wording switches to
    // the day and time.
    const Case cases[] = {
        {59, "выходит", "сейчас"},
        {-3600, "выходит", "сейчас"},
        {60, "следующий выход через", "1 мин"},
        {3599, "следующий выход через", "59 мин"},
        {3600, "следующий выход через", "1 ч"},
        {3660, "следующий выход через", "1 ч 1 мин"},
        {86399, "следующий выход через", "23 ч 59 мин"},
        {86400, "следующий выход", "завтра в 15:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text.countdown(timed(1, 1, now.addSecs(c.seconds))),
                  (ReleaseText::Countdown{s(c.lead), s(c.value)}))
            << c.seconds;
    // A date-only release names its day, however near.
    EXPECT_EQ(text.countdown(dated(1, 1, now.addSecs(120))),
              (ReleaseText::Countdown{s("следующий выход"), s("сегодня")}));
}

TEST(ReleaseText, WhatFallsBackToTheKindWord) {
    const ReleaseText text = russianText(moscowTime(2026, 12, 10, 15));
    const QDateTime at = moscowTime(2026, 12, 10, 18);
    // A number that is zero, negative or NaN names no episode, so the kind word is used. A game
    // keeps its word even with a usable number.
    EXPECT_EQ(text.what(timed(1, 1, at, ReleaseKind::anime, 0)), s("аниме"));
    EXPECT_EQ(text.what(timed(1, 1, at, ReleaseKind::anime, -3)), s("аниме"));
    EXPECT_EQ(text.what(timed(1, 1, at, ReleaseKind::other, std::nan(""))), s("релиз"));
    EXPECT_EQ(text.what(timed(1, 1, at, ReleaseKind::game, 4)), s("игра"));
    EXPECT_EQ(text.what(timed(1, 1, at, ReleaseKind::show, 12.0)), s("12 серия"));
    EXPECT_EQ(text.time(dated(1, 1, at)), std::nullopt);
    EXPECT_EQ(text.time(timed(1, 1, at)), s("18:00"));
}

TEST(ReleaseText, EpisodeAndTitleCounts) {
    const ReleaseText ru = russianText(moscowTime(2026, 12, 10, 15));
    struct Case {
        qint64 n;
        const char* episodes;
        const char* titles;
    };
    // Russian picks the form by the last digits: 1 but not 11 takes "серия", 2 to 4 but not 12 to
    // 14 take "серии", and the rest take "серий". So 1021 counts like 1, but 1011 doesn't.
    // Negative counts take the last form whatever their digits, which is why -21 gives "серий".
    const Case russianCases[] = {
        {0, "0 серий", "0 тайтлов"},          {1, "1 серия", "1 тайтл"},
        {2, "2 серии", "2 тайтла"},           {4, "4 серии", "4 тайтла"},
        {5, "5 серий", "5 тайтлов"},          {11, "11 серий", "11 тайтлов"},
        {12, "12 серий", "12 тайтлов"},       {14, "14 серий", "14 тайтлов"},
        {21, "21 серия", "21 тайтл"},         {22, "22 серии", "22 тайтла"},
        {25, "25 серий", "25 тайтлов"},       {101, "101 серия", "101 тайтл"},
        {104, "104 серии", "104 тайтла"},     {111, "111 серий", "111 тайтлов"},
        {112, "112 серий", "112 тайтлов"},    {1002, "1002 серии", "1002 тайтла"},
        {1011, "1011 серий", "1011 тайтлов"}, {1021, "1021 серия", "1021 тайтл"},
        {-1, "-1 серий", "-1 тайтлов"},       {-21, "-21 серий", "-21 тайтлов"},
        {-22, "-22 серий", "-22 тайтлов"},
    };
    for (const auto& c : russianCases) {
        EXPECT_EQ(ru.episodes(c.n), s(c.episodes)) << c.n;
        EXPECT_EQ(ru.titles(c.n), s(c.titles)) << c.n;
    }

    // English, in a program that prefers English: only 1 is singular.
    const ReleaseText en(moscowTime(2026, 12, 10, 15), ReleaseCalendar::moscow(),
                         QLocale(QLocale::English, QLocale::UnitedStates), {u"en"_qs, u"ru"_qs});
    EXPECT_FALSE(en.usesRussianForms());
    // The words stay Russian; what changes is the choice of form. 2 and 21 both take the form for
    // many, where the Russian rules give "серии" and "серия".
    const Case englishCases[] = {
        {1, "1 серия", "1 тайтл"},      {2, "2 серий", "2 тайтлов"},
        {21, "21 серий", "21 тайтлов"}, {1021, "1021 серий", "1021 тайтлов"},
        {0, "0 серий", "0 тайтлов"},
    };
    for (const auto& c : englishCases) {
        EXPECT_EQ(en.episodes(c.n), s(c.episodes)) << c.n;
        EXPECT_EQ(en.titles(c.n), s(c.titles)) << c.n;
    }
    // An English locale in a program that prefers Russian counts the Russian way.
    const ReleaseText enInRussian(moscowTime(2026, 12, 10, 15), ReleaseCalendar::moscow(),
                                  QLocale(QLocale::English), {u"ru"_qs});
    EXPECT_TRUE(enInRussian.usesRussianForms());
    EXPECT_EQ(enInRussian.episodes(22), s("22 серии"));
    // A Russian locale is enough by itself, as is Russian as the first preferred language; "ru" in
    // second place, as in en above, isn't. The answer needs no valid time.
    EXPECT_TRUE(ReleaseText(QDateTime(), Calendar(), russian, {u"en"_qs}).usesRussianForms());
    EXPECT_FALSE(ReleaseText(QDateTime(), Calendar(), QLocale::c(), {}).usesRussianForms());
}

TEST(ReleaseText, NumbersRoundHalfToEvenWithoutGrouping) {
    struct Case {
        double value;
        QLocale locale;
        const char* text;
    };
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // At most one decimal is kept and a trailing zero is dropped, so 9.96 rounds to 10.0 and
    // prints "10". 12.25 and 12.75 are exact ties and go to the even digit: 12,2 and 12,8. 12.35
    // as a double lies just below the tie yet must give 12,4, so rounding the exact binary value
    // would fail here. -0.04 loses its sign along with its digits, and 1e21 is written out without
    // an exponent. Digits and decimal mark come from the locale, as the Arabic row shows.
    const Case cases[] = {
        {12, russian, "12"},
        {12.0, russian, "12"},
        {12.5, russian, "12,5"},
        {12.56, russian, "12,6"},
        {12.25, russian, "12,2"},
        {12.75, russian, "12,8"},
        {12.35, russian, "12,4"},
        {1500, russian, "1500"},
        {1234.5, russian, "1234,5"},
        {9.96, russian, "10"},
        {99.95, russian, "100"},
        {0.04, russian, "0"},
        {-0.04, russian, "0"},
        {-1.25, russian, "-1,2"},
        {12.5, en, "12.5"},
        {1e21, en, "1000000000000000000000"},
        {12.5, QLocale(QLocale::Arabic, QLocale::Egypt), "١٢٫٥"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReleaseText::number(c.value, c.locale), s(c.text)) << c.value;
    }
    // Whatever the C library's locale.
    test::RussianLocale cRussian;
    EXPECT_EQ(ReleaseText::number(1234.5, en), s("1234.5"));
    EXPECT_EQ(ReleaseText::number(1234.5, russian), s("1234,5"));
}

TEST(ReleaseText, ClockAndDatesInOtherLocales) {
    const QDateTime now = moscowTime(2026, 12, 10, 15);
    const ReleaseText en(now, ReleaseCalendar::moscow(),
                         QLocale(QLocale::English, QLocale::UnitedStates), {u"en"_qs});
    EXPECT_EQ(en.clock(moscowTime(2026, 12, 10, 9, 5)), s("9:05 AM"));
    EXPECT_EQ(en.day(moscowTime(2026, 12, 17, 9, 5)), s("Dec 17"));
    EXPECT_EQ(en.todayEyebrow(), s("Thursday, December 10"));
    // The calendar came from ReleaseCalendar::moscow(), but the one handed back must carry the
    // locale given to the text.
    EXPECT_EQ(en.calendar().locale(), QLocale(QLocale::English, QLocale::UnitedStates));
}
