// One entry of the user's continue-watching list.
#pragma once

#include "vesk/VeskTitleBrief.h"

#include <QString>

namespace quelt {

struct VeskContinueItem {
    qint64 titleID = 0;
    qint64 season = 0;
    double num = 0;  // may be fractional
    double position = 0;
    double duration = 0;  // in the same unit as position
    QString name;
    QString kind;
    qint64 posterV = 0;
    qint64 updatedAt = 0;  // as the service sends it

    bool operator==(const VeskContinueItem&) const = default;

    // The entry as a title card (no rating, year or time).
    VeskTitleBrief brief() const { return {titleID, name, kind, 0, posterV, std::nullopt, 0}; }
};

}  // namespace quelt
