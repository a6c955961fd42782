// Release events for the tests of release days, phrases and reminders.
#pragma once

#include "releases/ReleaseEvent.h"

#include <QDateTime>
#include <QTimeZone>

namespace quelt::test {

// Takes Moscow wall-clock time and returns the same moment in UTC: 01:00 on 21 June 2026 becomes
// 22:00 on 20 June, so the UTC date can differ from the one given.
inline QDateTime moscowTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s),
                     QTimeZone(QByteArrayLiteral("Europe/Moscow")))
        .toUTC();
}

inline ReleaseEvent timed(qint64 id, qint64 titleID, const QDateTime& at,
                          ReleaseKind kind = ReleaseKind::show, double number = 0,
                          qint64 season = 0) {
    // Filled by position, so a change in ReleaseEvent's field order must be followed here.
    return ReleaseEvent{id,     titleID, QStringLiteral("Тайтл %1").arg(titleID), kind, number,
                        season, at,      ReleaseEvent::Precision::instant,        0,    false};
}

// Only the precision differs from timed(); the time of day in `at` is kept as given.
inline ReleaseEvent dated(qint64 id, qint64 titleID, const QDateTime& at,
                          ReleaseKind kind = ReleaseKind::show, double number = 0,
                          qint64 season = 0) {
    ReleaseEvent e = timed(id, titleID, at, kind, number, season);
    e.precision = ReleaseEvent::Precision::date;
    return e;
}

}  // namespace quelt::test
