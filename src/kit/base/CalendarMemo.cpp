/*
 * Answers the calendar's date questions from remembered results. An instant's date needs only the
 * zone offset, kept for one stretch between transitions; day starts and moments are kept in tables
 * by Julian day and computed by the calendar on a first request. The calendar is held by
 * reference, so it has to outlive the memo and stay unchanged.
 */
#include "base/CalendarMemo.h"

#include <QTimeZone>

namespace quelt {

namespace {

constexpr qint64 msPerDay = 86'400'000;
constexpr qint64 julianDayOf1970 = 2'440'588;

qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

int CalendarMemo::offsetSeconds(qint64 utcMs) {
    // The stretch starts out empty, with both ends 0, so the first call always asks the zone.
    if (from_ <= utcMs && utcMs < to_) return offset_;
    const QTimeZone& zone = calendar_.timeZone();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
    const int offset = zone.offsetFromUtc(at);
    // The stretch around the moment that no transition cuts. A stretch whose
    // own offset disagrees with the moment's is not trusted: the moment is
    // then asked about alone.
    qint64 from = std::numeric_limits<qint64>::min();
    // A side without a transition keeps its extreme value, so a zone with none is asked only once.
    qint64 to = std::numeric_limits<qint64>::max();
    bool trusted = true;
    if (zone.hasTransitions()) {
        // The search looks strictly before the given time, so the extra millisecond lets a
        // transition exactly at the moment count as the start of its stretch.
        const QTimeZone::OffsetData before = zone.previousTransition(at.addMSecs(1));
        if (before.atUtc.isValid()) {
            from = before.atUtc.toMSecsSinceEpoch();
            trusted = from <= utcMs && before.offsetFromUtc == offset;
        }
        const QTimeZone::OffsetData after = zone.nextTransition(at);
        if (after.atUtc.isValid()) {
            to = after.atUtc.toMSecsSinceEpoch();
            trusted = trusted && to > utcMs;
        }
    }
    // Otherwise the earlier stretch stays in place, still valid for its own moments.
    if (trusted) {
        from_ = from;
        to_ = to;
        offset_ = offset;
    }
    return offset;
}

QDate CalendarMemo::date(const QDateTime& t) {
    if (!t.isValid()) return {};
    const qint64 utcMs = t.toMSecsSinceEpoch();
    qint64 wall = 0;
    if (__builtin_add_overflow(utcMs, qint64(offsetSeconds(utcMs)) * 1000, &wall)) return {};
    return QDate::fromJulianDay(floorDiv(wall, msPerDay) + julianDayOf1970);
}

std::optional<QDateTime> CalendarMemo::startOfDay(QDate date) {
    if (!date.isValid()) return calendar_.startOfDay(date);
    const qint64 day = date.toJulianDay();
    if (const auto found = starts_.constFind(day); found != starts_.cend()) return *found;
    // An empty answer is stored too, so a date without a start is not worked out again.
    return *starts_.insert(day, calendar_.startOfDay(date));
}

QDateTime CalendarMemo::startOfDay(const QDateTime& t) {
    if (auto start = startOfDay(date(t))) return *start;
    return t;
}

std::optional<QDateTime> CalendarMemo::moment(QDate date, QTime time) {
    if (!date.isValid() || !time.isValid()) return calendar_.moment(date, time);
    // Remembered for one time of day, the one asked about last.
    if (time != momentTime_) {
        // The table is keyed by day alone, so entries for another time of day would give wrong
        // answers if they stayed.
        moments_.clear();
        momentTime_ = time;
    }
    const qint64 day = date.toJulianDay();
    if (const auto found = moments_.constFind(day); found != moments_.cend()) return *found;
    return *moments_.insert(day, calendar_.moment(date, time));
}

}  // namespace quelt
