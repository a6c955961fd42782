// Which release notifications to schedule: for the followed titles, each
// release at its moment, or at a morning hour of its day when only the day is
// known; at most one per title and minute, nothing due within 30 seconds,
// in time order and cut at a limit.
#pragma once

#include "base/Calendar.h"
#include "releases/PlannedReminder.h"
#include "releases/ReleaseEvent.h"
#include "releases/ReleaseText.h"

#include <QDateTime>
#include <QList>
#include <QSet>

#include <optional>

namespace quelt::ReminderPlanner {

// The usual cap on the reminders of one plan.
inline constexpr int limit = 60;

// `morningHour` is clamped to 0...23 and a negative `limit` counts as 0.
// Without `text` the phrases come from one made of `now`, `calendar` and the
// user's locale. Events are taken in order: the first of an id decides, and
// within one title and minute the lower positive episode number wins (an
// event numbered 0 or less always takes the slot).
QList<PlannedReminder> plan(const QList<ReleaseEvent>& events, const QSet<qint64>& remindFor,
                            const QDateTime& now, const Calendar& calendar, int morningHour,
                            const std::optional<ReleaseText>& text, int limit);

}  // namespace quelt::ReminderPlanner
