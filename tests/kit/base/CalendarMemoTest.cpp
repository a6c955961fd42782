/*
 * Compares CalendarMemo with the Calendar it is built from by putting the same questions about
 * dates, day starts and wall times to both. Calendar is the reference, so no expected value is
 * written out, and a mistake in Calendar itself would pass here. One memo answers a long series of
 * questions for a zone, so whatever it keeps from one answer can affect the next; the order of the
 * moments is part of the test.
 */
#include "base/CalendarMemo.h"

#include "TestSupport.h"

#include <random>

using namespace quelt;

namespace {

// Zones with daylight saving, half-hour and 45-minute offsets, changes of
// standard time, skipped and repeated midnights, and none at all.
const char* const zones[] = {
    "Europe/Moscow",       "Europe/Berlin", "America/Santiago", "America/Havana", "Asia/Kathmandu",
    "Australia/Lord_Howe", "Pacific/Apia",  "America/St_Johns", "Asia/Tokyo",     "UTC",
};

}  // namespace

// Moments in random order over 1900–2100, so that the remembered stretch is
// left and found again across transitions: every answer is the calendar's.
TEST(CalendarMemo, AnswersAsTheCalendarDoes) {
    // The fixed seed gives the same moments on each run with the same standard library, so a
    // mismatch can be reproduced.
    std::mt19937_64 random(49);
    const qint64 from = QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 to = QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    std::uniform_int_distribution<qint64> wide(from, to);
    std::uniform_int_distribution<qint64> near(-3 * 86'400'000LL, 3 * 86'400'000LL);
    std::vector<Calendar> calendars;
    for (const char* zone : zones) calendars.emplace_back(QTimeZone(QByteArray(zone)));
    // A fixed offset, 5 * 3600 + 1800 = 19800 seconds or +05:30, has no named zone and no
    // transitions.
    calendars.emplace_back(QTimeZone(5 * 3600 + 1800));
    for (const Calendar& calendar : calendars) {
        CalendarMemo memo(calendar);
        qint64 last = wide(random);
        for (int i = 0; i < 3000; ++i) {
            // Mostly close to the moment before, as a batch of releases is.
            last = i % 5 == 0 ? wide(random) : last + near(random);
            const QDateTime t = QDateTime::fromMSecsSinceEpoch(last, Qt::UTC);
            const QString where = calendar.timeZone().id() + u' ' + t.toString(Qt::ISODateWithMs);
            ASSERT_EQ(memo.date(t), calendar.date(t)) << where.toStdString();
            ASSERT_EQ(memo.startOfDay(t), calendar.startOfDay(t)) << where.toStdString();
            // The date is taken from the calendar, not the memo, so the checks below put the same
            // day to both.
            const QDate d = calendar.date(t);
            ASSERT_EQ(memo.startOfDay(d), calendar.startOfDay(d)) << where.toStdString();
            const QTime nine(9, 0);
            ASSERT_EQ(memo.moment(d, nine), calendar.moment(d, nine)) << where.toStdString();
        }
    }
}

// Around each transition, to the millisecond.
TEST(CalendarMemo, AnswersAsTheCalendarDoesAtTransitions) {
    for (const char* zone : zones) {
        const Calendar calendar{QTimeZone(QByteArray(zone))};
        CalendarMemo memo(calendar);
        // A zone without transitions in these years, such as UTC, gives an empty list and is not
        // queried here.
        const auto transitions =
            calendar.timeZone().transitions(QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::UTC),
                                            QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC));
        for (const auto& transition : transitions) {
            const qint64 at = transition.atUtc.toMSecsSinceEpoch();
            // Step 0 is the first moment with the new offset, -1 the last with the old one. The
            // final -1 and 0 come after the memo has been an hour past the transition, so it must
            // also answer correctly when time goes back across it.
            for (const qint64 step : {-3'600'000LL, -1LL, 0LL, 1LL, 3'600'000LL, -1LL, 0LL}) {
                const QDateTime t = QDateTime::fromMSecsSinceEpoch(at + step, Qt::UTC);
                ASSERT_EQ(memo.date(t), calendar.date(t)) << zone << ' ' << at + step;
                ASSERT_EQ(memo.startOfDay(t), calendar.startOfDay(t)) << zone << ' ' << at + step;
            }
        }
    }
}

TEST(CalendarMemo, InvalidMomentsAndDatesAnswerAsTheCalendarDoes) {
    const Calendar calendar{QTimeZone(QByteArrayLiteral("Europe/Moscow"))};
    CalendarMemo memo(calendar);
    EXPECT_EQ(memo.date(QDateTime()), calendar.date(QDateTime()));
    EXPECT_EQ(memo.startOfDay(QDate()), calendar.startOfDay(QDate()));
    EXPECT_EQ(memo.moment(QDate(), QTime(9, 0)), calendar.moment(QDate(), QTime(9, 0)));
    EXPECT_EQ(memo.moment(QDate(2026, 1, 1), QTime()), calendar.moment(QDate(2026, 1, 1), QTime()));
}
