// One release notification to schedule.
#pragma once

#include "releases/ReleaseEvent.h"

#include <QDateTime>
#include <QString>

namespace quelt {

struct PlannedReminder {
    QString id;        // "rel-" and the event's id
    QDateTime fireAt;  // a whole minute, UTC
    QString title;
    QString body;
    ReleaseEvent event;

    bool operator==(const PlannedReminder&) const = default;
};

}  // namespace quelt
