#include "SetupTerm.h"

#include <QSet>

#include <algorithm>

namespace quelt::SetupTerm {

namespace {

constexpr qint64 secondsPerDay = 86400;

std::optional<QDate> dayIn(const QDateTime& instant, const QTimeZone& zone) {
    if (!zone.isValid() || !instant.isValid()) return std::nullopt;
    const QDate day = instant.toTimeZone(zone).date();
    if (!day.isValid()) return std::nullopt;
    return day;
}

// The instant at which the wall clock of `zone` shows `time` on `day`: the
// first of two when the clock goes back over it, the first instant after
// the skipped hours when the clock jumps over it. Worked out from the zone's
// offsets directly, since QDateTime moves a skipped time by the length of
// the jump rather than to its end.
std::optional<QDateTime> wallClock(const QDate& day, const QTime& time, const QTimeZone& zone) {
    const QDateTime naive(day, time, Qt::UTC);
    if (!naive.isValid()) return std::nullopt;
    const qint64 local = naive.toSecsSinceEpoch();
    const QDateTime windowStart = QDateTime::fromSecsSinceEpoch(local - 2 * secondsPerDay, Qt::UTC);
    const QDateTime windowEnd = QDateTime::fromSecsSinceEpoch(local + 2 * secondsPerDay, Qt::UTC);

    QList<int> offsets{zone.offsetFromUtc(windowStart)};
    const QTimeZone::OffsetDataList transitions =
        zone.hasTransitions() ? zone.transitions(windowStart, windowEnd) : QTimeZone::OffsetDataList{};
    for (const QTimeZone::OffsetData& t : transitions) offsets.append(t.offsetFromUtc);

    std::optional<qint64> best;
    for (const int offset : offsets) {
        const qint64 candidate = local - offset;
        if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(candidate, Qt::UTC)) != offset) continue;
        if (!best || candidate < *best) best = candidate;
    }
    if (best) return QDateTime::fromSecsSinceEpoch(*best, Qt::UTC);

    // Skipped: the clock jumped from before `time` to after it at a transition.
    int before = offsets.first();
    for (const QTimeZone::OffsetData& t : transitions) {
        const qint64 at = t.atUtc.toSecsSinceEpoch();
        if (at + before <= local && local < at + t.offsetFromUtc) return t.atUtc.toUTC();
        before = t.offsetFromUtc;
    }
    return std::nullopt;
}

}  // namespace

int daysLeft(const QDateTime& until, const QDateTime& now, const QTimeZone& zone) {
    const std::optional<QDate> end = dayIn(until, zone);
    const std::optional<QDate> today = dayIn(now, zone);
    if (!end || !today) return 0;
    const qint64 days = today->daysTo(*end);
    return int(std::clamp<qint64>(days, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool isOver(const std::optional<QDateTime>& until, const QDateTime& now) {
    return until && *until <= now;
}

std::optional<double> checkAfterEnd(const std::optional<QDateTime>& until, const QDateTime& now) {
    if (!until) return std::nullopt;
    const double d = double(now.msecsTo(*until)) / 1000.0 + 360.0;
    if (d > 0 && d < 86400) return d;
    return std::nullopt;
}

std::optional<QDateTime> reminderDate(const std::optional<QDateTime>& until, const QDateTime& now,
                                      const QTimeZone& zone) {
    if (!until) return std::nullopt;
    const std::optional<QDate> endDay = dayIn(*until, zone);
    if (!endDay) return std::nullopt;
    const QDate dayBefore = endDay->addDays(-1);
    if (!dayBefore.isValid()) return std::nullopt;
    const std::optional<QDateTime> noon = wallClock(dayBefore, QTime(12, 0), zone);
    if (!noon || !(*noon > now)) return std::nullopt;
    return noon;
}

}  // namespace quelt::SetupTerm
