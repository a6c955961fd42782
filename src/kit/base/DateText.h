// Dates and times written for people in a locale's own patterns. Qt 6.4
// formats only whole patterns and has no skeletons, so the patterns for the
// field sets the release screens show ("day and month", "weekday, day and
// month", "month", "month and year") come from a small table per language in
// CLDR's pattern syntax, and are rendered with the locale's own names: the
// format forms of months beside a day ("17 декабря", "17 дек."), the
// stand-alone forms alone ("декабрь"). Nothing here reads the process's C
// locale, so the texts are the same whatever locales the machine has.
#pragma once

#include "base/Calendar.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace quelt::DateText {

enum class Fields {
    dayShortMonth,    // 17 дек.
    dayMonth,         // 17 декабря
    weekdayDayMonth,  // четверг, 17 декабря
    month,            // декабрь
    yearMonth,        // декабрь 2026 г.
};

// The CLDR pattern for the fields in the locale's language (and region, where
// the order differs by region).
QString pattern(const QLocale& locale, Fields fields);

// Renders a CLDR pattern (y, M, L, d, E and quoted literals) for the moment's
// wall-clock date in the calendar's zone, with the locale's names and digits.
QString render(const QString& pattern, const QDateTime& t, const Calendar& calendar,
               const QLocale& locale);

QString format(const QDateTime& t, const Calendar& calendar, const QLocale& locale, Fields fields);

// Whether the locale's clock runs 1 to 12 with a day-half mark.
bool uses12HourClock(const QLocale& locale);

// The time of day: hour and minute with two digits each in the locale's
// pattern for a 24-hour clock ("09:05"), the locale's short time style for a
// 12-hour one ("9:05 AM").
QString clock(const QDateTime& t, const Calendar& calendar, const QLocale& locale);

}  // namespace quelt::DateText
