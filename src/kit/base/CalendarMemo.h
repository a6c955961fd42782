// A calendar's day arithmetic for one batch of moments, remembered: the zone
// is asked for an offset once per stretch between two of its transitions and
// for the start of each date once. Grouping thousands of releases asks about
// a few hundred days, and each zone lookup costs microseconds. Every answer
// equals the calendar's own; a memo is for one thread and one batch.
#pragma once

#include "base/Calendar.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>

#include <limits>
#include <optional>

namespace quelt {

class CalendarMemo {
public:
    explicit CalendarMemo(const Calendar& calendar) : calendar_(calendar) {}

    const Calendar& calendar() const { return calendar_; }

    // Calendar::date, startOfDay and moment.
    QDate date(const QDateTime& t);
    std::optional<QDateTime> startOfDay(QDate date);
    QDateTime startOfDay(const QDateTime& t);
    std::optional<QDateTime> moment(QDate date, QTime time);

private:
    int offsetSeconds(qint64 utcMs);

    const Calendar& calendar_;
    // The zone's offset over [from, to).
    qint64 from_ = 0;
    qint64 to_ = 0;
    int offset_ = 0;
    QHash<qint64, std::optional<QDateTime>> starts_;
    QTime momentTime_;
    QHash<qint64, std::optional<QDateTime>> moments_;
};

}  // namespace quelt
