// One month of a calendar laid out as a grid of weeks. All date arithmetic
// runs in the calendar the month carries (its zone, locale and first
// weekday), so one grid serves every calendar.
#pragma once

#include "base/Calendar.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QStringList>

#include <optional>

namespace quelt {

class CalendarMonth {
public:
    // The month of `calendar` that contains `date`.
    CalendarMonth(const QDateTime& date, Calendar calendar);

    // The start of the month's first day.
    const QDateTime& start() const { return start_; }
    const Calendar& calendar() const { return calendar_; }
    const QDateTime& id() const { return start_; }

    // Whole weeks from the calendar's first weekday: empty cells before the
    // first day and after the last, a day start for each day between.
    QList<std::optional<QDateTime>> cells() const;
    // Short stand-alone weekday names in lower case, in the week's order.
    QStringList weekdaySymbols() const;
    CalendarMonth shifted(int months) const;
    // The start of the next month; the month is [start, end).
    QDateTime end() const;
    bool contains(const QDateTime& date) const;
    // The month's name, with the year when it is not the year of `now`;
    // lower case in Russian ("декабрь", "январь 2027 г.").
    QString title(const QDateTime& now, const QLocale& locale) const;

    bool operator==(const CalendarMonth&) const = default;

private:
    QDateTime start_;
    Calendar calendar_;
};

}  // namespace quelt
