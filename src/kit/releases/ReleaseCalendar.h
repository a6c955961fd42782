// Release days. The schedule runs on Moscow time: a timed release belongs to
// the viewer's day that its moment falls on, while a release known only by
// its date belongs to that Moscow date in every time zone.
#pragma once

#include "base/Calendar.h"
#include "base/CalendarMemo.h"
#include "releases/ReleaseDay.h"
#include "releases/ReleaseEvent.h"

#include <QList>

namespace quelt::ReleaseCalendar {

// Gregorian, in "Europe/Moscow" from the tz database; a fixed +03:00 where the
// zone is unknown, GMT where even that cannot be made. No locale, and the week
// starts on Sunday. Made once, on first use.
const Calendar& moscow();

// The start, in `calendar`, of the event's release day.
QDateTime day(const ReleaseEvent& event, const Calendar& calendar);

// day() for a batch of events, with the zones' answers remembered (see
// CalendarMemo): for one thread and one batch.
class DayFinder {
public:
    explicit DayFinder(const Calendar& calendar);

    QDateTime day(const ReleaseEvent& event);
    CalendarMemo& memo() { return memo_; }

private:
    CalendarMemo memo_;
    CalendarMemo moscow_;
};

// The events grouped by day, latest day first: one event per id (the first
// in the list), timed releases before date-only ones, later before earlier,
// and one release per title and day.
QList<ReleaseDay> days(const QList<ReleaseEvent>& events, const Calendar& calendar);

}  // namespace quelt::ReleaseCalendar
