/*
 * Each call adds to a count, handed out and zeroed at the first call and then once per gap.
 */
#include "LogPace.h"

namespace vesk::tunnel {

LogPace::LogPace(int gapMs) : gapMs_(gapMs) {
    clock_.start();
}

std::optional<int> LogPace::due() {
    const qint64 now = clock_.elapsed();
    ++untold_;
    if (lastWritten_ >= 0 && now - lastWritten_ < gapMs_) return std::nullopt;
    lastWritten_ = now;
    const int times = untold_;
    untold_ = 0;
    return times;
}

}  // namespace vesk::tunnel
