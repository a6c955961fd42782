/*
 * Keeps a clock that stands still until told to move, and wakes sleeping coroutines as it passes
 * their deadlines. sleep() puts a waiter, held in its own coroutine frame, into waiting_, sorted
 * by deadline; advance() or a cancelled token then takes it out and resumes it. Monotonic and wall
 * time advance together, while setWall() shifts the wall part alone.
 */
#include "base/VirtualTime.h"

#include <optional>

namespace quelt {

struct VirtualTime::Waiter {
    Waiter(VirtualTime* t, double d, std::stop_token s)
        : time(t), deadline(d), token(std::move(s)) {}
    VirtualTime* time;
    double deadline;
    std::stop_token token;
    std::coroutine_handle<> handle;
    bool cancelled = false;
    bool queued = false;

    struct Wake {
        Waiter* self;
        void operator()() const { self->wake(true); }
    };
    std::optional<std::stop_callback<Wake>> callback;

    bool await_ready() {
        if (token.stop_requested()) {
            cancelled = true;
            return true;
        }
        return false;
    }
    void await_suspend(std::coroutine_handle<> h) {
        handle = h;
        time->waiting_.emplace(deadline, this);
        // Set before the callback is registered, because wake() ignores a waiter that is not
        // queued.
        queued = true;
        callback.emplace(token, Wake{this});
    }
    bool await_resume() {
        callback.reset();
        return !cancelled;
    }
    void wake(bool byCancel) {
        if (!queued) return;
        // Taken out of the map before the resume: the coroutine may run on and destroy this
        // waiter, so nothing here may touch it afterwards.
        time->remove(this);
        cancelled = byCancel;
        handle.resume();
    }
};

VirtualTime::VirtualTime(QDateTime start) : wallStart_(std::move(start)) {}

VirtualTime::~VirtualTime() = default;

QDateTime VirtualTime::now() const {
    return wallStart_.addMSecs(qint64(wallOffset_ * 1000.0));
}

namespace {

// A trivially copyable handle for the coroutine machinery; the waiter itself
// lives in the sleeping coroutine's frame.
struct WaiterRef {
    VirtualTime::Waiter* waiter;
    bool await_ready() { return waiter->await_ready(); }
    void await_suspend(std::coroutine_handle<> h) { waiter->await_suspend(h); }
    bool await_resume() { return waiter->await_resume(); }
};

}  // namespace

QCoro::Task<bool> VirtualTime::sleep(double seconds, CancelToken cancel) {
    Waiter waiter(this, monotonic_ + std::max(0.0, seconds), cancel.stopToken());
    const bool elapsed = co_await WaiterRef{&waiter};
    co_return elapsed;
}

void VirtualTime::remove(Waiter* w) {
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->second == w) {
            waiting_.erase(it);
            break;
        }
    }
    w->queued = false;
}

void VirtualTime::advance(double seconds) {
    const double target = monotonic_ + std::max(0.0, seconds);
    // The first entry is looked up anew each round, since a resumed coroutine may add or remove
    // sleepers. From 1000, advance(5) wakes a sleeper due at 1002; if it then sleeps 2 more it
    // wakes again at 1004, and the clock ends at 1005.
    while (!waiting_.empty() && waiting_.begin()->first <= target) {
        auto it = waiting_.begin();
        const double deadline = it->first;
        Waiter* w = it->second;
        wallOffset_ += deadline - monotonic_;
        monotonic_ = std::max(monotonic_, deadline);
        w->wake(false);
    }
    wallOffset_ += target - monotonic_;
    monotonic_ = target;
}

bool VirtualTime::advanceToNext() {
    if (waiting_.empty()) return false;
    advance(waiting_.begin()->first - monotonic_);
    return true;
}

void VirtualTime::setWall(const QDateTime& wall) {
    wallStart_ = wall;
    wallOffset_ = 0;
}

}  // namespace quelt
