/*
 * Tests the month that contains a given moment: its bounds, its grid of day cells, its weekday
 * headings and its title. The calendar passed in steers the result: its zone decides which month
 * the moment falls in, its first weekday sets the padding and the heading order, and its locale
 * sets the heading language. Weekdays count from 1 for Sunday to 7 for Saturday. A cell is empty
 * where the grid is padded and otherwise holds the moment its day starts.
 */
#include "releases/CalendarMonth.h"

#include "ReleaseTestEvents.h"
#include "TestSupport.h"
#include "releases/ReleaseCalendar.h"

using namespace quelt;
using test::moscowTime;

namespace {

const QLocale russian(QLocale::Russian, QLocale::Russia);

// Moscow's shared calendar carries no locale, so one is set here for the Russian headings.
Calendar moscowWeek(int firstWeekday) {
    return ReleaseCalendar::moscow().withLocale(russian).withFirstWeekday(firstWeekday);
}

// Number of empty cells before the days, of day cells, and of empty cells after them.
struct Shape {
    qsizetype leading = 0;
    qsizetype days = 0;
    qsizetype trailing = 0;
    bool operator==(const Shape&) const = default;
};

// Counts the three runs in one pass. An empty cell between two days would end the day run early
// and leave i short of the end, so the check below fails for a grid with holes.
Shape shape(const QList<std::optional<QDateTime>>& cells) {
    Shape s;
    qsizetype i = 0;
    while (i < cells.size() && !cells[i]) ++s.leading, ++i;
    while (i < cells.size() && cells[i]) ++s.days, ++i;
    while (i < cells.size() && !cells[i]) ++s.trailing, ++i;
    EXPECT_EQ(i, cells.size());
    return s;
}

}  // namespace

TEST(CalendarMonth, LaysOutWholeWeeks) {
    struct Case {
        QDateTime date;
        int firstWeekday;
        Shape shape;
    };
    // In the first case Monday to Wednesday stay empty before Thursday the 1st: 3 + 29 = 32 cells,
    // and 3 more fill the fifth week to 35. The second case needs no padding, so no spare week may
    // be added.
    const Case cases[] = {
        {moscowTime(2024, 2, 14, 12), 2, {3, 29, 3}},  // Thursday the 1st, Monday first
        {moscowTime(2021, 2, 14, 12), 2, {0, 28, 0}},  // 28 days from a Monday
        {moscowTime(2024, 4, 30, 23, 59), 2, {0, 30, 5}},
        {moscowTime(2026, 3, 10), 2, {6, 31, 5}},  // 31 days from a Sunday
        {moscowTime(2026, 3, 10), 1, {0, 31, 4}},
        {moscowTime(2026, 3, 10), 7, {1, 31, 3}},  // Saturday first
    };
    for (const auto& c : cases) {
        const CalendarMonth month(c.date, moscowWeek(c.firstWeekday));
        const auto cells = month.cells();
        EXPECT_EQ(cells.size() % 7, 0);
        EXPECT_EQ(shape(cells), c.shape)
            << testing::PrintToString(c.date) << " first " << c.firstWeekday;
        // The day cells are the consecutive day starts from `start`.
        const auto first = cells[c.shape.leading];
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(*first, month.start());
        // Steps whole days of 86400 seconds from the first cell, plus an hour so that the probe
        // falls inside the day, then takes that day's start.
        for (qsizetype i = 1; i < c.shape.days; ++i)
            EXPECT_EQ(*cells[c.shape.leading + i],
                      ReleaseCalendar::moscow().startOfDay(first->addSecs(i * 86400 + 3600)));
    }
}

TEST(CalendarMonth, MovesByWholeMonths) {
    const Calendar calendar = moscowWeek(2);
    // The last second of 29 February still belongs to February. Months built from different
    // moments of one month are equal, since start is brought to the first day.
    const CalendarMonth february(moscowTime(2024, 2, 29, 23, 59, 59), calendar);
    EXPECT_EQ(february.start(), moscowTime(2024, 2, 1));
    EXPECT_EQ(february.id(), february.start());
    EXPECT_EQ(february, CalendarMonth(moscowTime(2024, 2, 1), calendar));
    EXPECT_EQ(february.shifted(1).start(), moscowTime(2024, 3, 1));
    EXPECT_EQ(february.end(), moscowTime(2024, 3, 1));
    EXPECT_EQ(february.shifted(0), february);
    EXPECT_EQ(february.shifted(12).start(), moscowTime(2025, 2, 1));
    // Going back from January has to change the year too.
    EXPECT_EQ(CalendarMonth(moscowTime(2024, 1, 5), calendar).shifted(-1).start(),
              moscowTime(2023, 12, 1));

    // A month includes its start and excludes its end, so the end belongs to the next month alone.
    EXPECT_TRUE(february.contains(february.start()));
    EXPECT_TRUE(february.contains(february.end().addSecs(-1)));
    EXPECT_FALSE(february.contains(february.end()));
    EXPECT_FALSE(february.contains(february.start().addSecs(-1)));
    // The same moment is another month elsewhere.
    EXPECT_EQ(CalendarMonth(moscowTime(2024, 3, 1, 1), Calendar(QTimeZone::utc())).start(),
              QDateTime(QDate(2024, 2, 1), QTime(0, 0), Qt::UTC));
}

TEST(CalendarMonth, CellsAreDayStartsAcrossASkippedMidnight) {
    // Clocks in Santiago went from 00:00 straight to 01:00 on 11 September 2022, so that day
    // starts at 01:00, which is 04:00 UTC.
    const Calendar santiago(QTimeZone(QByteArrayLiteral("America/Santiago")));
    const CalendarMonth september(QDateTime(QDate(2022, 9, 20), QTime(12, 0), Qt::UTC), santiago);
    const auto cells = september.cells();
    // Padding cells are empty, so each cell is tested before it is dereferenced.
    const auto eleventh = std::find_if(cells.begin(), cells.end(), [&](const auto& cell) {
        return cell && santiago.date(*cell) == QDate(2022, 9, 11);
    });
    ASSERT_NE(eleventh, cells.end());
    EXPECT_EQ(**eleventh, QDateTime(QDate(2022, 9, 11), QTime(4, 0), Qt::UTC));  // 01:00 there
    // The 12th starts at midnight again. Adding 24 hours to the cell before it would give 01:00,
    // so every day start has to be found on its own.
    EXPECT_EQ(santiago.time(**(eleventh + 1)), QTime(0, 0));
}

TEST(CalendarMonth, WeekdayHeadingFollowsTheWeek) {
    const CalendarMonth monday(moscowTime(2026, 12, 1), moscowWeek(2));
    EXPECT_EQ(monday.weekdaySymbols(),
              (QStringList{u"пн"_qs, u"вт"_qs, u"ср"_qs, u"чт"_qs, u"пт"_qs, u"сб"_qs, u"вс"_qs}));
    const CalendarMonth sunday(moscowTime(2026, 12, 1), moscowWeek(1));
    EXPECT_EQ(sunday.weekdaySymbols().first(), u"вс"_qs);
    // The locale here is German, hence the lowercase "mo" for Monday.
    const CalendarMonth english(moscowTime(2026, 12, 1),
                                Calendar(QTimeZone::utc(), QLocale(QLocale::German), 2));
    EXPECT_EQ(english.weekdaySymbols().first(), u"mo"_qs);
    // A calendar with no locale falls back to English headings, and its week starts on Sunday.
    const CalendarMonth none(moscowTime(2026, 12, 1), Calendar());
    EXPECT_EQ(none.weekdaySymbols().first(), u"sun"_qs);
}

TEST(CalendarMonth, TitleNamesTheYearOnlyWhenItDiffers) {
    // The year of this moment decides whether a title carries one: from December 2026, seven
    // months back is May 2026 and shows the month alone, while one month ahead is January 2027 and
    // shows the year.
    const QDateTime now = moscowTime(2026, 12, 28, 23, 50);
    const CalendarMonth december(now, moscowWeek(2));
    struct Case {
        int shift;
        QLocale locale;
        const char* title;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The shift of -12 lands on the same month name in another year, so comparing months alone
    // would not be enough.
    const Case cases[] = {
        {0, russian, "декабрь"},
        {-7, russian, "май"},
        {1, russian, "январь 2027 г."},
        {-12, russian, "декабрь 2025 г."},
        {0, english, "December"},
        {1, english, "January 2027"},
        {0, QLocale(QLocale::Ukrainian), "грудень"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(december.shifted(c.shift).title(now, c.locale), QString::fromUtf8(c.title))
            << c.shift;
    }
    // Whatever the C library's locale is.
    test::RussianLocale cRussian;
    EXPECT_EQ(december.title(now, russian), u"декабрь"_qs);
}
