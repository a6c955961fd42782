/*
 * Supplies one shared clock and one shared sleeper behind the two interfaces. A sleep keeps its
 * timer, stop callback and coroutine handle together in the coroutine's frame; the timeout and a
 * cancellation both end in the same finishing step, where the first to arrive settles the result
 * and resumes the sleeper. The sleeping thread must run an event loop, since both ways of waking
 * go through it.
 */
#include "base/Clock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <coroutine>
#include <ctime>
#include <optional>

namespace quelt {

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    double monotonic() const override {
        // CLOCK_BOOTTIME keeps counting through suspend, unlike steady_clock.
        timespec ts{};
        clock_gettime(CLOCK_BOOTTIME, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    }
};

// Suspends the coroutine until a single-shot timer fires or the stop token is
// triggered. The resumption always happens from the event loop of the
// awaiting thread, never inline from cancel().
class TimerState {
public:
    TimerState(double seconds, std::stop_token token)
        : seconds_(seconds), token_(std::move(token)) {}

    bool await_ready() {
        if (token_.stop_requested()) {
            cancelled_ = true;
            return true;
        }
        return false;
    }

    void await_suspend(std::coroutine_handle<> handle) {
        handle_ = handle;
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { finish(false); });
        // Rounded up so that a short pause does not become none: 0.0004 s gives 1 ms, not 0. The
        // cap keeps the cast inside int, which 3e9 ms would overflow.
        const double ms = std::ceil(std::max(0.0, seconds_) * 1000.0);
        timer_.start(ms > 2e9 ? std::numeric_limits<int>::max() : int(ms));
        // Armed last: a token that is already stopped calls Wake from inside emplace, and the
        // handle and timer must be set by then.
        callback_.emplace(token_, Wake{this});
    }

    bool await_resume() {
        // Unregisters the callback, waiting for one that is running on another thread, so that no
        // Wake touches the state afterwards.
        callback_.reset();
        return !cancelled_;
    }

private:
    struct Wake {
        TimerState* self;
        void operator()() const {
            // With timer_ as the context object, a call still queued when the state is destroyed
            // is dropped along with the timer.
            QMetaObject::invokeMethod(
                &self->timer_, [s = self] { s->finish(true); }, Qt::QueuedConnection);
        }
    };

    void finish(bool cancelled) {
        // A timeout and a queued cancel can both be pending; the later one must not resume the
        // handle a second time.
        if (done_) return;
        done_ = true;
        cancelled_ = cancelled;
        timer_.stop();
        // Must stay the last statement: the resumed coroutine may run to its end and destroy this
        // state.
        handle_.resume();
    }

    double seconds_;
    std::stop_token token_;
    QTimer timer_;
    std::coroutine_handle<> handle_;
    std::optional<std::stop_callback<Wake>> callback_;
    bool done_ = false;
    bool cancelled_ = false;
};

// Points at the state instead of holding it, because a QTimer cannot be copied or moved and the
// callbacks keep the state's address.
struct TimerAwaiter {
    TimerState* state;
    bool await_ready() { return state->await_ready(); }
    void await_suspend(std::coroutine_handle<> h) { state->await_suspend(h); }
    bool await_resume() { return state->await_resume(); }
};

class SystemSleeper final : public Sleeper {
public:
    QCoro::Task<bool> sleep(double seconds, CancelToken cancel) override {
        TimerState state(seconds, cancel.stopToken());
        const bool elapsed = co_await TimerAwaiter{&state};
        co_return elapsed;
    }
};

}  // namespace

std::shared_ptr<Clock> Clock::system() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

std::shared_ptr<Sleeper> Sleeper::system() {
    static const auto sleeper = std::make_shared<SystemSleeper>();
    return sleeper;
}

}  // namespace quelt
