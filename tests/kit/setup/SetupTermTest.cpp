/*
 * Checks the date arithmetic around the end of a setup: days left, whether it is over, when to
 * look again and when to remind. The current moment and the Calendar are passed in, so results
 * don't hang on the machine's clock or own zone, though the system must know the zones used. Day
 * counts and reminders go by calendar dates in the given zone, while isOver() and checkAfterEnd()
 * take two moments and no zone.
 */
#include "setup/SetupTerm.h"

#include "TestSupport.h"

using namespace quelt;

namespace {

const QTimeZone moscowZone("Europe/Moscow");
const QTimeZone berlinZone("Europe/Berlin");
const Calendar moscow(moscowZone);
const Calendar berlin(berlinZone);

// Turns a wall clock time in the calendar's zone into a moment. The value is taken without a
// check, so callers must name a time that exists there, not one inside a daylight saving gap.
QDateTime local(int y, int mo, int d, int h, int mi, const Calendar& calendar) {
    return calendar.moment(QDate(y, mo, d), QTime(h, mi)).value();
}

}  // namespace

TEST(SetupTerm, DaysLeftCountsCalendarDaysInTheZone) {
    ASSERT_TRUE(moscowZone.isValid());
    const QDateTime now = local(2026, 3, 10, 23, 50, moscow);
    // Only 40 minutes ahead, but past midnight, so it counts as one day. The next line is the
    // reverse: an end almost 16 hours ago on the same date still gives 0, so 0 does not tell
    // whether the setup is over.
    EXPECT_EQ(SetupTerm::daysLeft(local(2026, 3, 11, 0, 30, moscow), now, moscow), 1);
    EXPECT_EQ(SetupTerm::daysLeft(local(2026, 3, 10, 8, 0, moscow), now, moscow), 0);
    EXPECT_EQ(SetupTerm::daysLeft(local(2026, 3, 9, 23, 59, moscow), now, moscow), -1);
    // 21 days remain in March after the 10th, plus 10 in April.
    EXPECT_EQ(SetupTerm::daysLeft(local(2026, 4, 10, 0, 0, moscow), now, moscow), 31);
    // 00:30 Moscow is still the previous day in Berlin.
    EXPECT_EQ(SetupTerm::daysLeft(local(2026, 3, 11, 0, 30, moscow), now, berlin), 0);
    // An invalid end gives 0 rather than some huge distance.
    EXPECT_EQ(SetupTerm::daysLeft(QDateTime(), now, moscow), 0);
}

TEST(SetupTerm, DaysLeftAcrossDaylightSaving) {
    ASSERT_TRUE(berlinZone.isValid());
    // The night of 29 March 2026 is 23 hours long in Berlin.
    EXPECT_EQ(SetupTerm::daysLeft(local(2026, 3, 30, 0, 10, berlin),
                                  local(2026, 3, 29, 0, 20, berlin), berlin),
              1);
    // The opposite case: 25 h 1 min pass, which holds one full day, yet the dates are two apart.
    EXPECT_EQ(SetupTerm::daysLeft(local(2026, 10, 26, 0, 0, berlin),
                                  local(2026, 10, 24, 23, 59, berlin), berlin),
              2);
}

TEST(SetupTerm, IsOverAtTheEndItself) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // The end belongs to the time after it: the setup is over at that very moment, not a second
    // later. Without an end it is not over.
    EXPECT_TRUE(SetupTerm::isOver(now, now));
    EXPECT_TRUE(SetupTerm::isOver(now.addSecs(-1), now));
    EXPECT_FALSE(SetupTerm::isOver(now.addSecs(1), now));
    EXPECT_FALSE(SetupTerm::isOver(std::nullopt, now));
}

TEST(SetupTerm, ChecksShortlyAfterTheEnd) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // The answer is the seconds until a check 360 s after the end, given only when it lies
    // strictly between 0 and 86400. An end 300 s ago leaves 60; one 360 s ago leaves 0 and so
    // nothing. At the far side 23 h 54 min is 86040 s, plus 360 makes exactly 86400, which is
    // refused, while one second less gives 86399.
    const struct {
        qint64 untilFromNow;
        std::optional<double> answer;
    } cases[] = {
        {-300, 60.0},
        {-360, std::nullopt},
        {-359, 1.0},
        {23 * 3600 + 54 * 60, std::nullopt},
        {23 * 3600 + 53 * 60 + 59, 86399.0},
        {23 * 3600, 23 * 3600 + 360.0},
        {0, 360.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetupTerm::checkAfterEnd(now.addSecs(c.untilFromNow), now), c.answer)
            << c.untilFromNow;
    EXPECT_EQ(SetupTerm::checkAfterEnd(std::nullopt, now), std::nullopt);
}

TEST(SetupTerm, RemindsAtNoonTheDayBefore) {
    const QDateTime now = local(2026, 5, 1, 9, 0, moscow);
    // Noon is taken in the calendar passed in, so the same wall clock dates must hold for both
    // zones.
    for (const Calendar* cal : {&moscow, &berlin}) {
        const Calendar& zone = *cal;
        const QDateTime noonBefore = local(2026, 5, 9, 12, 0, zone);
        EXPECT_EQ(SetupTerm::reminderDate(local(2026, 5, 10, 18, 45, zone), now, zone), noonBefore);
        EXPECT_EQ(SetupTerm::reminderDate(local(2026, 5, 10, 0, 0, zone), now, zone), noonBefore)
            << "an end at midnight reminds at noon of the day before";
        EXPECT_EQ(SetupTerm::reminderDate(local(2026, 5, 10, 23, 59, zone), noonBefore, zone),
                  std::nullopt)
            << "a reminder exactly now is not ahead";
    }
    // Noon of the day before is 30 April, already past at 09:00 on 1 May, and no later time is
    // offered instead. An end one day later puts the reminder at noon today, three hours ahead.
    EXPECT_EQ(SetupTerm::reminderDate(local(2026, 5, 1, 23, 0, moscow), now, moscow), std::nullopt);
    EXPECT_EQ(SetupTerm::reminderDate(local(2026, 5, 2, 23, 0, moscow), now, moscow),
              local(2026, 5, 1, 12, 0, moscow));
    EXPECT_EQ(SetupTerm::reminderDate(std::nullopt, now, moscow), std::nullopt);
    EXPECT_EQ(SetupTerm::reminderDate(QDateTime(), now, moscow), std::nullopt);
}

TEST(SetupTerm, ReminderGoesBackOneCalendarDayOverDaylightSaving) {
    // 29 March 2026 has 23 hours in Berlin, 25 October 25 hours.
    const QDateTime longAgo = local(2026, 1, 1, 0, 0, berlin);
    // Taking 24 hours off this midnight would land at 23:00 on the 28th, a day too early, so the
    // step back has to be made on the date.
    EXPECT_EQ(SetupTerm::reminderDate(local(2026, 3, 30, 0, 0, berlin), longAgo, berlin),
              local(2026, 3, 29, 12, 0, berlin));
    EXPECT_EQ(SetupTerm::reminderDate(local(2026, 10, 26, 0, 0, berlin), longAgo, berlin),
              local(2026, 10, 25, 12, 0, berlin));
}

// Samoa skipped 30 December 2011 altogether: the reminder for an end on the
// 31st falls on the first moment after the skip.
TEST(SetupTerm, SkippedNoonTakesTheNextExistingTime) {
    const QTimeZone apiaZone("Pacific/Apia");
    // Zone data comes from the platform and may lack this zone; that is a skip, not a failure.
    if (!apiaZone.isValid()) GTEST_SKIP() << "no time zone data for Pacific/Apia";
    const Calendar apia(apiaZone);
    const QDateTime until = QDateTime(QDate(2011, 12, 31), QTime(18, 0), apiaZone);
    const QDateTime now = QDateTime(QDate(2011, 12, 1), QTime(0, 0), Qt::UTC);
    const auto reminder = SetupTerm::reminderDate(until, now, apia);
    ASSERT_TRUE(reminder.has_value());
    // Noon on the 30th does not exist, so the reminder moves forward to midnight on the 31st, the
    // day of the end itself but still 18 hours before it.
    EXPECT_EQ(apia.date(*reminder), QDate(2011, 12, 31));
    EXPECT_EQ(apia.time(*reminder), QTime(0, 0));
}
