// The process's own memory, sampled now and then: the footprint at the first
// sample, the highest seen, how many samples and since when, told as one
// plain line for a log.
#pragma once

#include "base/Clock.h"

#include <QString>

#include <functional>
#include <memory>

namespace quelt::MemoryWatch {

struct Trace {
    quint64 now = 0;    // bytes, measured by this call
    quint64 peak = 0;   // bytes, highest sampled footprint
    quint64 first = 0;  // bytes, footprint at the run's first sample
    qint64 samples = 0;
    qint64 minutes = 0;  // whole minutes since the first sample

    // Mebibytes per hour since the first sample; 0 before 10 minutes, when
    // it would say nothing yet.
    double growthMBPerHour() const;
    // "память 150.0 МБ, пик 160.0, старт 100.0, 12 мин, тренд +60.0 МБ/ч",
    // numbers in the C locale whatever the user's.
    QString summary() const;

    bool operator==(const Trace&) const = default;
};

// The process's footprint in bytes: on Linux its resident anonymous memory
// (what it has itself allocated and holds in RAM); 0 when unreadable.
quint64 footprint();

// Records one sample.
Trace sample();
// Reads the state without recording a sample.
Trace trace();
// Clears the state; the next sample starts a new run.
void reset();

// Replaces the clock and the footprint source (tests); a null argument
// restores the system's.
void inject(std::shared_ptr<Clock> clock, std::function<quint64()> footprint);

}  // namespace quelt::MemoryWatch
