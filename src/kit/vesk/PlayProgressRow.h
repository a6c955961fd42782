// The watch progress of one episode as the service keeps it; positions and
// durations in seconds.
#pragma once

#include <QtGlobal>

namespace quelt {

struct PlayProgressRow {
    qint64 season = 0;
    double num = 0;
    double position = 0;
    double duration = 0;  // 0 when unknown
    bool finished = false;
    qint64 updatedAt = 0;  // as the service sends it

    bool operator==(const PlayProgressRow&) const = default;
};

}  // namespace quelt
