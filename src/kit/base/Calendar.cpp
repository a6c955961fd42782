/*
 * Converts between UTC instants and a zone's wall clock with millisecond arithmetic, asking Qt for
 * offsets, transitions and calendar dates. From instant to wall clock it adds the offset in force
 * and splits the sum into day and time. The way back, in moment, has to search, because the offset
 * depends on the instant being looked for. Day starts, month steps and day differences are built
 * on these two directions.
 */
#include "base/Calendar.h"

#include <QList>

#include <utility>

namespace quelt {

namespace {

constexpr qint64 msPerDay = 86'400'000;
constexpr qint64 julianDayOf1970 = 2'440'588;
// Wider than any offset a zone has ever had, so every moment that can show a
// given wall time lies within this distance of it.
constexpr qint64 window = 26 * 3'600'000;

// Rounds down where plain division rounds toward zero, so times before 1970 land on the right day:
// -1 ms over msPerDay gives -1, which is 31 December 1969, and not 0.
qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::optional<QDateTime> fromUtcMs(qint64 ms) {
    QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    if (!t.isValid()) return std::nullopt;
    return t;
}

// Qt counts Monday = 1 to Sunday = 7, so Sunday becomes 7 % 7 + 1 = 1 and Saturday 7.
int qtToSundayFirst(int qtDayOfWeek) {
    return qtDayOfWeek % 7 + 1;
}

}  // namespace

// An invalid zone becomes UTC and a weekday outside 1 to 7 becomes Sunday, so the other methods
// can use both unchecked.
Calendar::Calendar(QTimeZone timeZone, std::optional<QLocale> locale, int firstWeekday)
    : zone_(timeZone.isValid() ? std::move(timeZone) : QTimeZone::utc()),
      locale_(std::move(locale)),
      firstWeekday_(firstWeekday >= 1 && firstWeekday <= 7 ? firstWeekday : 1) {}

Calendar Calendar::current() {
    const QLocale locale;
    return Calendar(QTimeZone::systemTimeZone(), locale, qtToSundayFirst(locale.firstDayOfWeek()));
}

Calendar Calendar::withLocale(std::optional<QLocale> locale) const {
    Calendar c = *this;
    c.locale_ = std::move(locale);
    return c;
}

Calendar Calendar::withFirstWeekday(int weekday) const {
    return Calendar(zone_, locale_, weekday);
}

int Calendar::offsetSeconds(qint64 utcMs) const {
    return zone_.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC));
}

std::optional<qint64> Calendar::wallMs(qint64 utcMs) const {
    qint64 wall = 0;
    if (__builtin_add_overflow(utcMs, qint64(offsetSeconds(utcMs)) * 1000, &wall))
        return std::nullopt;
    return wall;
}

QDate Calendar::date(const QDateTime& t) const {
    if (!t.isValid()) return {};
    const auto wall = wallMs(t.toMSecsSinceEpoch());
    if (!wall) return {};
    return QDate::fromJulianDay(floorDiv(*wall, msPerDay) + julianDayOf1970);
}

QTime Calendar::time(const QDateTime& t) const {
    if (!t.isValid()) return {};
    const auto wall = wallMs(t.toMSecsSinceEpoch());
    if (!wall) return {};
    // Taking off the floored day leaves 0 to 86,399,999 even for negative values: a wall value of
    // -1 gives 23:59:59.999.
    return QTime::fromMSecsSinceStartOfDay(int(*wall - floorDiv(*wall, msPerDay) * msPerDay));
}

int Calendar::weekday(const QDateTime& t) const {
    const QDate d = date(t);
    return d.isValid() ? qtToSundayFirst(d.dayOfWeek()) : 0;
}

std::optional<QDateTime> Calendar::moment(QDate date, QTime time) const {
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    qint64 wall = 0;
    if (__builtin_mul_overflow(date.toJulianDay() - julianDayOf1970, msPerDay, &wall) ||
        __builtin_add_overflow(wall, qint64(time.msecsSinceStartOfDay()), &wall))
        return std::nullopt;
    qint64 from = 0, to = 0;
    if (__builtin_sub_overflow(wall, window, &from) || __builtin_add_overflow(wall, window, &to))
        return std::nullopt;
    const auto fromTime = fromUtcMs(from);
    const auto toTime = fromUtcMs(to);
    if (!fromTime || !toTime) return std::nullopt;

    // The zone's offsets over the window, as runs that start at a UTC moment.
    struct Run {
        qint64 start;
        qint64 offsetMs;
    };
    // The first run carries the offset already in force at the window's start; each later
    // transition opens another run.
    QList<Run> runs{{from, qint64(zone_.offsetFromUtc(*fromTime)) * 1000}};
    if (zone_.hasTransitions()) {
        // The search starts 1 ms later because a transition exactly at the window's start is
        // already covered by the first run.
        for (const auto& t : zone_.transitions(fromTime->addMSecs(1), *toTime)) {
            const qint64 at = t.atUtc.toMSecsSinceEpoch();
            if (at > runs.last().start) runs.append({at, qint64(t.offsetFromUtc) * 1000});
        }
    }
    // The earliest moment whose wall clock shows the time.
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const qint64 end = i + 1 < runs.size() ? runs[i + 1].start : to + 1;
        // Each offset gives its own candidate, which counts only inside the run that has that
        // offset. If a zone goes from +2 h to +1 h at 01:00 UTC, 02:30 fits both runs, and the
        // earlier run answers first with 00:30 UTC.
        const qint64 candidate = wall - runs[i].offsetMs;
        if (candidate >= runs[i].start && candidate < end) return fromUtcMs(candidate);
    }
    // None: the time lies in a jump forward; the first moment after it is the
    // jump itself.
    for (qsizetype i = 1; i < runs.size(); ++i) {
        const qint64 at = runs[i].start;
        // If a zone goes from +1 h to +2 h at 01:00 UTC, the wall clock skips from 02:00 to 03:00.
        // A wall time of 02:30 lies between the two, so the answer is 01:00 UTC.
        if (at + runs[i - 1].offsetMs <= wall && wall < at + runs[i].offsetMs) return fromUtcMs(at);
    }
    return std::nullopt;
}

std::optional<QDateTime> Calendar::startOfDay(QDate date) const {
    return moment(date, QTime(0, 0));
}

QDateTime Calendar::startOfDay(const QDateTime& t) const {
    if (auto start = startOfDay(date(t))) return *start;
    return t;
}

qint64 Calendar::daysBetween(const QDateTime& a, const QDateTime& b) const {
    const QDate da = date(a);
    const QDate db = date(b);
    if (!da.isValid() || !db.isValid()) return 0;
    qint64 days = db.toJulianDay() - da.toJulianDay();
    // Both values are time elapsed since the day's first moment, not wall-clock readings, so a day
    // that begins after a skipped midnight still counts from zero.
    const qint64 intoA = startOfDay(a).msecsTo(a);
    const qint64 intoB = startOfDay(b).msecsTo(b);
    // From the 1st at 18:00 to the 3rd at 09:00 the dates differ by 2, but the second day is not
    // complete, so the result is 1.
    if (days > 0 && intoB < intoA) --days;
    if (days < 0 && intoB > intoA) ++days;
    return days;
}

std::optional<QDateTime> Calendar::addingMonths(const QDateTime& t, int months) const {
    const QDate d = date(t);
    if (!d.isValid()) return std::nullopt;
    // The wall time is resolved again on the new date, so the offset may differ from that of t,
    // and a time skipped there moves to the jump.
    return moment(d.addMonths(months), time(t));
}

bool Calendar::operator==(const Calendar& other) const {
    return zone_ == other.zone_ && locale_ == other.locale_ && firstWeekday_ == other.firstWeekday_;
}

}  // namespace quelt
