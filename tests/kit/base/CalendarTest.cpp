/*
 * Checks Calendar against UTC moments worked out by hand, using real zones whose clocks jump,
 * repeat an hour or lose a whole day. Expected moments are built with utc() and calendars with
 * in(), so a case reads as a wall-clock question and its UTC answer. The results depend on the
 * zone data installed on the machine, which the first test checks by itself.
 */
#include "base/Calendar.h"

#include "TestSupport.h"

using namespace quelt;

namespace {

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

Calendar in(const char* zone) {
    return Calendar(QTimeZone(QByteArray(zone)));
}

}  // namespace

// A calendar given an invalid zone falls back to UTC, as BadArgumentsFallBack shows. Without this
// check, absent zone data would appear in the other tests merely as answers some hours off.
TEST(Calendar, ZonesComeFromTheTzDatabase) {
    for (const char* zone :
         {"Europe/Moscow", "Asia/Tokyo", "America/Santiago", "Europe/Berlin", "Pacific/Apia"})
        EXPECT_TRUE(QTimeZone(QByteArray(zone)).isValid()) << zone << ": is tzdata installed?";
}

TEST(Calendar, StartOfDayFollowsTheZoneHistory) {
    struct Case {
        const char* zone;
        QDate date;
        QDateTime start;
    };
    // Each start is local midnight less the offset: at +4, midnight on 1 June 2012 is 20:00 UTC
    // the day before; at +3 in 2026 it is 21:00.
    const Case cases[] = {
        // Moscow kept +4 from 2011 to October 2014.
        {"Europe/Moscow", QDate(2012, 6, 1), utc(2012, 5, 31, 20)},
        {"Europe/Moscow", QDate(2026, 6, 1), utc(2026, 5, 31, 21)},
        {"Asia/Tokyo", QDate(2026, 12, 28), utc(2026, 12, 27, 15)},
        // Santiago skipped its midnight: the day starts at 01:00 (-03).
        {"America/Santiago", QDate(2022, 9, 11), utc(2022, 9, 11, 4)},
        {"America/Santiago", QDate(2022, 9, 12), utc(2022, 9, 12, 3)},
        // Havana repeats its midnight hour: the first midnight counts.
        {"America/Havana", QDate(2026, 11, 1), utc(2026, 11, 1, 4)},
        // Samoa skipped 30 December 2011 whole: its start is the jump.
        {"Pacific/Apia", QDate(2011, 12, 30), utc(2011, 12, 30, 10)},
        {"Pacific/Apia", QDate(2011, 12, 31), utc(2011, 12, 30, 10)},
    };
    // Twelve hours after the start is still the same day, except for Samoa's 30 December: there
    // the clock already shows the 31st, whose start is the same jump, so the check holds.
    for (const auto& c : cases) {
        const Calendar cal = in(c.zone);
        EXPECT_EQ(cal.startOfDay(c.date), c.start)
            << c.zone << " " << c.date.toString(Qt::ISODate).toStdString();
        // Any moment of the day has the same start.
        EXPECT_EQ(cal.startOfDay(c.start.addSecs(3600 * 12)), c.start) << c.zone;
    }
}

TEST(Calendar, WallTimesInJumpsAreResolvedFromTransitions) {
    const Calendar berlin = in("Europe/Berlin");
    // Spring forward 2030-03-31 02:00 -> 03:00: 02:30 gives the jump itself.
    EXPECT_EQ(berlin.moment(QDate(2030, 3, 31), QTime(2, 30)), utc(2030, 3, 31, 1));
    // 03:00 is the first wall time after the gap, so it is the same moment as the skipped 02:30
    // above.
    EXPECT_EQ(berlin.moment(QDate(2030, 3, 31), QTime(3, 0)), utc(2030, 3, 31, 1));
    EXPECT_EQ(berlin.moment(QDate(2030, 3, 31), QTime(1, 59)), utc(2030, 3, 31, 0, 59));
    // Fall back 2026-10-25 03:00 -> 02:00: 02:30 happens twice, the first counts.
    EXPECT_EQ(berlin.moment(QDate(2026, 10, 25), QTime(2, 30)), utc(2026, 10, 25, 0, 30));
    // By 03:00 the offset is back to +1, giving 02:00 UTC. That is an hour and a half after the
    // first 02:30, though the clock shows half an hour.
    EXPECT_EQ(berlin.moment(QDate(2026, 10, 25), QTime(3, 0)), utc(2026, 10, 25, 2));
    // An invalid date gives no moment at all, not a substitute one.
    EXPECT_EQ(berlin.moment(QDate(), QTime(3, 0)), std::nullopt);
}

TEST(Calendar, DatesAndWeekdaysAreReadOnTheWallClock) {
    const Calendar tokyo = in("Asia/Tokyo");
    const QDateTime lateMoscow = utc(2026, 12, 28, 20, 59, 59);  // 23:59:59 in Moscow
    EXPECT_EQ(tokyo.date(lateMoscow), QDate(2026, 12, 29));
    EXPECT_EQ(tokyo.time(lateMoscow), QTime(5, 59, 59));
    EXPECT_EQ(in("Europe/Moscow").date(lateMoscow), QDate(2026, 12, 28));
    // This moment is -3,600,000 ms from the epoch, and Santiago is behind UTC. Day arithmetic that
    // rounded toward zero would answer 1 January 1970.
    EXPECT_EQ(in("America/Santiago").date(utc(1969, 12, 31, 23)), QDate(1969, 12, 31));

    // Weekdays count from Sunday as 1 to Saturday as 7, unlike QDate::dayOfWeek(), where Monday is
    // 1. An invalid moment gives 0, which is outside that range.
    const Calendar gmt;
    EXPECT_EQ(gmt.weekday(utc(2026, 12, 27, 12)), 1);  // Sunday
    EXPECT_EQ(gmt.weekday(utc(2026, 12, 28, 12)), 2);  // Monday
    EXPECT_EQ(gmt.weekday(utc(2026, 12, 26, 12)), 7);  // Saturday
    EXPECT_EQ(gmt.weekday(QDateTime()), 0);
}

TEST(Calendar, CountsWholeDays) {
    const Calendar moscow = in("Europe/Moscow");
    const Calendar santiago = in("America/Santiago");
    struct Case {
        const Calendar* calendar;
        QDateTime a;
        QDateTime b;
        qint64 days;
    };
    // Whole days are counted on the wall clock and cut toward zero in both directions: 28 December
    // 10:00 to 29 December 09:00 in Moscow is 0, and so is the way back, not -1.
    const Case cases[] = {
        {&moscow, utc(2026, 12, 27, 21), utc(2026, 12, 28, 21), 1},
        {&moscow, utc(2026, 12, 28, 21), utc(2026, 12, 27, 21), -1},
        {&moscow, utc(2026, 12, 28, 20, 50), utc(2026, 12, 28, 21),
         0},  // 23:50 to the next midnight
        {&moscow, utc(2026, 12, 28, 7), utc(2026, 12, 29, 6), 0},
        {&moscow, utc(2026, 12, 28, 7), utc(2026, 12, 29, 7), 1},
        {&moscow, utc(2026, 12, 29, 6), utc(2026, 12, 28, 7), 0},
        {&moscow, utc(2026, 12, 27, 21), utc(2027, 1, 3, 21), 7},
        // From the start of the day whose midnight was skipped to the next
        // day's start: one day, though only 23 hours pass.
        {&santiago, utc(2022, 9, 11, 4), utc(2022, 9, 12, 3), 1},
        {&santiago, utc(2022, 9, 12, 3), utc(2022, 9, 11, 4), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.calendar->daysBetween(c.a, c.b), c.days)
            << testing::PrintToString(c.a) << " -> " << testing::PrintToString(c.b);
}

TEST(Calendar, MonthsClampTheDay) {
    const Calendar moscow = in("Europe/Moscow");
    // The month is added to the Moscow date. Adding it to the UTC date, 30 January, would clamp to
    // 29 February 21:00 UTC, a day too late.
    EXPECT_EQ(moscow.addingMonths(utc(2024, 1, 30, 21), 1),
              utc(2024, 2, 28, 21));  // 31 Jan -> 29 Feb
    // Thirteen months back crosses two year boundaries, from January 2024 through December 2023 to
    // December 2022.
    EXPECT_EQ(moscow.addingMonths(utc(2024, 1, 15, 9), -13), utc(2022, 12, 15, 9));
}

TEST(Calendar, BadArgumentsFallBack) {
    // Both arguments are out of range: the zone does not exist, and 9 is not a weekday from 1 to
    // 7. Each is replaced by its default separately.
    const Calendar c(QTimeZone(QByteArray("Nowhere/City")), std::nullopt, 9);
    EXPECT_EQ(c.timeZone(), QTimeZone::utc());
    EXPECT_EQ(c.firstWeekday(), 1);
    EXPECT_EQ(c.withFirstWeekday(2).firstWeekday(), 2);
    EXPECT_EQ(c.withLocale(QLocale(QLocale::Russian)).locale(), QLocale(QLocale::Russian));
    // Far outside real dates nothing overflows.
    const QDateTime far =
        QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 2, Qt::UTC);
    (void)in("Europe/Moscow").startOfDay(far);
    (void)in("Europe/Moscow").daysBetween(far, utc(2026, 1, 1));
}

TEST(Calendar, CurrentIsTheUsersZoneAndWeek) {
    const Calendar c = Calendar::current();
    EXPECT_EQ(c.timeZone(), QTimeZone::systemTimeZone());
    EXPECT_EQ(c.locale(), QLocale());
    // Qt numbers Monday 1 to Sunday 7, Calendar Sunday 1 to Saturday 7. The formula converts:
    // Monday 1 % 7 + 1 = 2, Sunday 7 % 7 + 1 = 1.
    EXPECT_EQ(c.firstWeekday(), QLocale().firstDayOfWeek() % 7 + 1);
}
