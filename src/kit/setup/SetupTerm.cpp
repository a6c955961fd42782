/*
 * Works out days and moments around an end date as plain functions: `now` comes from the caller
 * and no state is kept. daysLeft and reminderDate go through the Calendar, so their answers depend
 * on the user's days, while isOver and checkAfterEnd compare instants alone.
 */
#include "setup/SetupTerm.h"

#include <algorithm>
#include <limits>

namespace quelt::SetupTerm {

int daysLeft(const QDateTime& until, const QDateTime& now, const Calendar& calendar) {
    const qint64 days = calendar.daysBetween(calendar.startOfDay(now), calendar.startOfDay(until));
    return int(
        std::clamp<qint64>(days, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool isOver(const std::optional<QDateTime>& until, const QDateTime& now) {
    return until && *until <= now;
}

std::optional<double> checkAfterEnd(const std::optional<QDateTime>& until, const QDateTime& now) {
    if (!until) return std::nullopt;
    // The 360 s are the six minutes after the end: an end 100 s ago gives 260, while one 400 s ago
    // gives -40 and so no value.
    const double d = double(now.msecsTo(*until)) / 1000.0 + 360.0;
    if (d > 0 && d < 86400) return d;
    return std::nullopt;
}

std::optional<QDateTime> reminderDate(const std::optional<QDateTime>& until, const QDateTime& now,
                                      const Calendar& calendar) {
    if (!until) return std::nullopt;
    const QDate endDay = calendar.date(*until);
    if (!endDay.isValid()) return std::nullopt;
    // Back one calendar day, not 24 hours, then noon on that day's wall clock.
    const std::optional<QDateTime> noon = calendar.moment(endDay.addDays(-1), QTime(12, 0));
    if (!noon || !(*noon > now)) return std::nullopt;
    return noon;
}

}  // namespace quelt::SetupTerm
