// Time is injected so that tests run minutes of retries and timers instantly:
// production code takes a Clock for "now" and a Sleeper for pauses.
#pragma once

#include "base/CancelToken.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <memory>

namespace quelt {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time, UTC.
    virtual QDateTime now() const = 0;
    // Seconds on a monotonic clock that keeps counting while the computer
    // sleeps; only differences mean anything.
    virtual double monotonic() const = 0;

    static std::shared_ptr<Clock> system();
};

class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Pauses for `seconds` on the calling (Qt) thread's event loop. Returns
    // true when the full pause elapsed, false when `cancel` ended it early (or
    // was already cancelled).
    virtual QCoro::Task<bool> sleep(double seconds, CancelToken cancel = CancelToken::none()) = 0;

    static std::shared_ptr<Sleeper> system();
};

}  // namespace quelt
