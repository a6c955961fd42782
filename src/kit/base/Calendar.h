// A Gregorian calendar bound to a time zone, a locale and a first weekday:
// the value that all day arithmetic of the release screens and reminders runs
// in. Points in time are QDateTime values (in any zone or offset; results are UTC).
//
// Wall-clock times that a daylight-saving jump skips or repeats are resolved
// from the zone's own transitions: a skipped time gives the first moment after
// the jump, a repeated one the earlier of its two moments. (Qt's own answer
// for a time in a gap moves by the gap's length, which is not what a calendar
// asked for "the start of the day" should give.)
#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <QTimeZone>

#include <optional>

namespace quelt {

class Calendar {
public:
    // Weekdays are numbered from Sunday = 1 to Saturday = 7.
    explicit Calendar(QTimeZone timeZone = QTimeZone::utc(),
                      std::optional<QLocale> locale = std::nullopt, int firstWeekday = 1);

    // The user's calendar: the system's time zone, the default locale and
    // that locale's first day of the week.
    static Calendar current();

    const QTimeZone& timeZone() const { return zone_; }
    // Absent for a calendar made without one (names then come from the C
    // locale).
    const std::optional<QLocale>& locale() const { return locale_; }
    int firstWeekday() const { return firstWeekday_; }

    Calendar withLocale(std::optional<QLocale> locale) const;
    Calendar withFirstWeekday(int weekday) const;

    // The wall-clock date and time of a moment in this calendar's zone.
    QDate date(const QDateTime& t) const;
    QTime time(const QDateTime& t) const;

    // 1 = Sunday ... 7 = Saturday; 0 for an invalid moment.
    int weekday(const QDateTime& t) const;

    // The first moment at which the zone's wall clock shows the date and time
    // (the earlier one when a jump back repeats it; the jump itself when a
    // jump forward skips it); absent for an invalid date or outside
    // QDateTime's range.
    std::optional<QDateTime> moment(QDate date, QTime time) const;

    // The first moment of a date, and of the day that contains a moment (the
    // moment itself when no day start can be formed, far outside real dates).
    std::optional<QDateTime> startOfDay(QDate date) const;
    QDateTime startOfDay(const QDateTime& t) const;

    // Whole days from a to b, negative when b is earlier: the difference of
    // their dates, less one day (toward zero) when b lies earlier into its own
    // day than a into its. Two day starts give the difference of their dates,
    // also across a day whose midnight a jump skipped.
    qint64 daysBetween(const QDateTime& a, const QDateTime& b) const;

    // A moment moved by whole months at the same wall time, the day clamped to
    // the month's last; absent outside range.
    std::optional<QDateTime> addingMonths(const QDateTime& t, int months) const;

    bool operator==(const Calendar& other) const;

private:
    // Milliseconds of the wall clock since 1970-01-01 00:00 of the same wall
    // clock, for a UTC instant; absent outside range.
    std::optional<qint64> wallMs(qint64 utcMs) const;
    int offsetSeconds(qint64 utcMs) const;

    QTimeZone zone_;
    std::optional<QLocale> locale_;
    int firstWeekday_ = 1;
};

}  // namespace quelt
