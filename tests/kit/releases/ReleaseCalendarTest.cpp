#include "releases/ReleaseCalendar.h"

#include "ReleaseTestEvents.h"
#include "TestSupport.h"

#include <random>

using namespace quelt;
using test::dated;
using test::moscowTime;
using test::timed;

namespace {

QDateTime utc(int y, int mo, int d, int h = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, 0), Qt::UTC);
}

Calendar in(const char* zone) {
    return Calendar(QTimeZone(QByteArray(zone)));
}

QList<qint64> ids(const ReleaseDay& day) {
    QList<qint64> out;
    for (const auto& e : day.items) out.append(e.id);
    return out;
}

}  // namespace

TEST(ReleaseCalendar, MoscowIsTheTzZone) {
    EXPECT_EQ(ReleaseCalendar::moscow().timeZone().id(), QByteArray("Europe/Moscow"));
    EXPECT_EQ(ReleaseCalendar::moscow().locale(), std::nullopt);
    EXPECT_EQ(&ReleaseCalendar::moscow(), &ReleaseCalendar::moscow());
}

TEST(ReleaseCalendar, PlacesReleasesOnDays) {
    const QDateTime lastSecond = moscowTime(2026, 12, 28, 23, 59, 59);
    struct Case {
        const char* what;
        ReleaseEvent event;
        Calendar calendar;
        QDateTime day;
    };
    const Case cases[] = {
        // Timed: the viewer's own day; date-only: the Moscow date everywhere.
        {"timed, Tokyo", timed(1, 1, lastSecond), in("Asia/Tokyo"), utc(2026, 12, 28, 15)},
        {"date, Tokyo", dated(1, 1, lastSecond), in("Asia/Tokyo"), utc(2026, 12, 27, 15)},
        {"timed, Moscow", timed(1, 1, lastSecond), ReleaseCalendar::moscow(),
         utc(2026, 12, 27, 21)},
        // Moscow midnight is the evening before in New York.
        {"timed midnight, New York", timed(1, 1, moscowTime(2026, 12, 28)), in("America/New_York"),
         utc(2026, 12, 27, 5)},
        {"date midnight, New York", dated(1, 1, moscowTime(2026, 12, 28)), in("America/New_York"),
         utc(2026, 12, 28, 5)},
        // In 2012 Moscow ran at +4: its midnight of 1 June was 20:00 UTC.
        {"date 2012, UTC", dated(1, 1, moscowTime(2012, 6, 1)), Calendar(), utc(2012, 6, 1)},
        {"date 2012 evening, UTC", dated(1, 1, moscowTime(2012, 6, 1, 23, 30)), Calendar(),
         utc(2012, 6, 1)},
        // Santiago skipped the midnight of 11 September 2022: the day starts
        // at 01:00 there.
        {"date, Santiago gap", dated(1, 1, moscowTime(2022, 9, 11, 12)), in("America/Santiago"),
         utc(2022, 9, 11, 4)},
        {"timed 23:30, +05:00", timed(1, 1, moscowTime(2026, 3, 10, 23, 30)),
         Calendar(QTimeZone(5 * 3600)), utc(2026, 3, 10, 19)},
        {"date 23:30, +05:00", dated(1, 1, moscowTime(2026, 3, 10, 23, 30)),
         Calendar(QTimeZone(5 * 3600)), utc(2026, 3, 9, 19)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReleaseCalendar::day(c.event, c.calendar), c.day) << c.what;
}

TEST(ReleaseCalendar, GroupsLatestDayFirstWithOneReleasePerTitle) {
    const Calendar moscow = ReleaseCalendar::moscow();
    const QList<ReleaseEvent> events{
        dated(1, 10, moscowTime(2026, 12, 3)),
        dated(2, 11, moscowTime(2026, 12, 1)),
        // Same id again on another day: ignored wholly.
        dated(1, 10, moscowTime(2026, 12, 2)),
        dated(3, 12, moscowTime(2026, 12, 2)),
        // One title on the 3rd: timed 18:00 beats its date-only release.
        timed(4, 10, moscowTime(2026, 12, 3, 18)),
        // Two timed releases of one title: the later stays.
        timed(5, 13, moscowTime(2026, 12, 3, 10)),
        timed(6, 13, moscowTime(2026, 12, 3, 20)),
        // Another title at 10:00 and two date-only titles at the same moment.
        timed(7, 14, moscowTime(2026, 12, 3, 10)),
        dated(8, 15, moscowTime(2026, 12, 3)),
        dated(9, 16, moscowTime(2026, 12, 3)),
    };
    const auto days = ReleaseCalendar::days(events, moscow);
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days[0].day, moscowTime(2026, 12, 3));
    EXPECT_EQ(days[1].day, moscowTime(2026, 12, 2));
    EXPECT_EQ(days[2].day, moscowTime(2026, 12, 1));
    EXPECT_EQ(ids(days[0]), (QList<qint64>{6, 4, 7, 9, 8}));
    EXPECT_EQ(ids(days[1]), (QList<qint64>{3}));
    EXPECT_EQ(ids(days[2]), (QList<qint64>{2}));
    EXPECT_TRUE(ReleaseCalendar::days({}, moscow).isEmpty());
}

TEST(ReleaseCalendar, GroupsInTheViewersCalendar) {
    // A timed release at 23:30 Moscow time moves to the next day five hours
    // ahead of UTC; the date-only one stays on its Moscow date.
    const Calendar plusFive(QTimeZone(5 * 3600));
    const auto days = ReleaseCalendar::days({timed(1, 1, moscowTime(2026, 3, 10, 23, 30)),
                                             dated(2, 2, moscowTime(2026, 3, 10, 23, 30))},
                                            plusFive);
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(ids(days[0]), QList<qint64>{1});
    EXPECT_EQ(plusFive.date(days[0].day), QDate(2026, 3, 11));
    EXPECT_EQ(plusFive.date(days[1].day), QDate(2026, 3, 10));
}

// The finder that grouping uses remembers the zones' answers; it must give
// every event the day that day() gives, timed or date-only, in any order.
TEST(ReleaseCalendar, TheDayFinderGivesEveryEventItsDay) {
    std::mt19937_64 random(49);
    const qint64 from = utc(2010, 1, 1).toMSecsSinceEpoch();
    std::uniform_int_distribution<qint64> offset(0, 20 * 365 * 86'400'000LL);
    for (const char* zone : {"Europe/Moscow", "America/Santiago", "Asia/Tokyo",
                             "Australia/Lord_Howe", "America/Havana"}) {
        const Calendar calendar = in(zone);
        ReleaseCalendar::DayFinder finder(calendar);
        for (int i = 0; i < 2000; ++i) {
            ReleaseEvent event;
            event.at = QDateTime::fromMSecsSinceEpoch(from + offset(random), Qt::UTC);
            event.precision =
                i % 2 ? ReleaseEvent::Precision::date : ReleaseEvent::Precision::instant;
            ASSERT_EQ(finder.day(event), ReleaseCalendar::day(event, calendar))
                << zone << ' ' << event.at.toString(Qt::ISODate).toStdString();
        }
    }
}
