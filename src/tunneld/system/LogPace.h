// A log line that may be due many times a second (a flood of refused peers)
// is written at most once a second, and says how many times it stands for:
// a flood can neither fill the log nor go untold.
#pragma once

#include <QElapsedTimer>

#include <optional>

namespace vesk::tunnel {

class LogPace {
public:
    explicit LogPace(int gapMs = 1000);

    // One more time the line is due. The number of times a line written
    // now stands for (this one and those untold since the last); none
    // while a line was written less than the gap ago.
    std::optional<int> due();

private:
    int gapMs_;
    QElapsedTimer clock_;
    qint64 lastWritten_ = -1;
    int untold_ = 0;
};

}  // namespace vesk::tunnel
