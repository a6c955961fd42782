/*
 * Reduces a moment to the start of its month and derives the grid, the title and the neighbouring
 * months from that. The constructor fixes `start_`, and every later answer is computed from it and
 * the stored calendar. Two moments of one month therefore give equal values when their calendars
 * are equal.
 */
#include "releases/CalendarMonth.h"

#include "base/DateText.h"

namespace quelt {

CalendarMonth::CalendarMonth(const QDateTime& date, Calendar calendar)
    : calendar_(std::move(calendar)) {
    const QDate day = calendar_.date(date);
    // Without a valid day there is no first of the month to build, so the given moment itself is
    // rounded below.
    const auto first =
        day.isValid() ? calendar_.startOfDay(QDate(day.year(), day.month(), 1)) : std::nullopt;
    start_ = calendar_.startOfDay(first ? *first : date);
}

QList<std::optional<QDateTime>> CalendarMonth::cells() const {
    const QDate first = calendar_.date(start_);
    if (!first.isValid()) return {};
    // With a week that starts on Monday (2) and a month that starts on Sunday (1), this gives (1 -
    // 2 + 7) % 7 = 6 empty cells. The + 7 keeps the left side from going negative, as % would keep
    // the minus sign.
    const int leading = (calendar_.weekday(start_) - calendar_.firstWeekday() + 7) % 7;
    const int days = first.daysInMonth();
    QList<std::optional<QDateTime>> out;
    // Six weeks is the most a month can span: 6 empty cells and 31 days make 37, padded to 42.
    out.reserve(42);
    out.resize(leading);
    // Each cell is the start of its own day, also after a day whose midnight
    // a jump skipped, so cells compare equal to release days.
    for (int i = 0; i < days; ++i) out.append(calendar_.startOfDay(first.addDays(i)));
    while (out.size() % 7 != 0) out.append(std::nullopt);
    return out;
}

QStringList CalendarMonth::weekdaySymbols() const {
    const QLocale locale = calendar_.locale().value_or(QLocale::c());
    QStringList names;
    // Sunday first, as the calendar numbers weekdays; Qt counts Monday = 1.
    for (int qtDay : {7, 1, 2, 3, 4, 5, 6}) {
        const QString name = locale.standaloneDayName(qtDay, QLocale::ShortFormat);
        names.append(calendar_.locale() ? locale.toLower(name) : name.toLower());
    }
    // A first weekday of 2 gives 1 here, so the list is cut after Sunday and Sunday moves to the
    // end.
    const int from = calendar_.firstWeekday() - 1;
    return names.mid(from) + names.first(from);
}

CalendarMonth CalendarMonth::shifted(int months) const {
    // If the calendar cannot add the months, the result is this same month.
    return CalendarMonth(calendar_.addingMonths(start_, months).value_or(start_), calendar_);
}

QDateTime CalendarMonth::end() const {
    return shifted(1).start_;
}

bool CalendarMonth::contains(const QDateTime& date) const {
    return date >= start_ && date < end();
}

QString CalendarMonth::title(const QDateTime& now, const QLocale& locale) const {
    const bool sameYear = calendar_.date(start_).year() == calendar_.date(now).year();
    const QString text =
        DateText::format(start_, calendar_, locale,
                         sameYear ? DateText::Fields::month : DateText::Fields::yearMonth);
    return locale.language() == QLocale::Russian ? locale.toLower(text) : text;
}

}  // namespace quelt
