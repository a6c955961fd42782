// The releases of one day of a release list, in display order.
#pragma once

#include "releases/ReleaseEvent.h"

#include <QDateTime>
#include <QList>

namespace quelt {

struct ReleaseDay {
    QDateTime day;  // the start of the day in the calendar the grouping used
    QList<ReleaseEvent> items;

    bool operator==(const ReleaseDay&) const = default;

    const QDateTime& id() const { return day; }
};

}  // namespace quelt
