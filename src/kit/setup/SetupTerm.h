// Arithmetic on the end of the account's term: days left on the calendar,
// whether the term is over, when to look again just after the end, and when
// to remind the user the day before, all in the user's calendar.
#pragma once

#include "base/Calendar.h"

#include <QDateTime>

#include <optional>

namespace quelt::SetupTerm {

// Whole calendar days from the day of `now` to the day of `until`: 0 on the
// end day, negative once it is past, 0 when either date is unusable.
int daysLeft(const QDateTime& until, const QDateTime& now, const Calendar& calendar);

// An end exactly at `now` is over; no end is never over.
bool isOver(const std::optional<QDateTime>& until, const QDateTime& now);

// Seconds from now to six minutes after the end, when that lies within the
// next day (both bounds excluded).
std::optional<double> checkAfterEnd(const std::optional<QDateTime>& until, const QDateTime& now);

// Noon of the calendar day before the end day, when that is still ahead. A
// noon that the zone skips gives the first time after the skip; a noon that
// occurs twice gives the first.
std::optional<QDateTime> reminderDate(const std::optional<QDateTime>& until, const QDateTime& now,
                                      const Calendar& calendar);

}  // namespace quelt::SetupTerm
