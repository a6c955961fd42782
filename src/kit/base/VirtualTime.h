// A Clock and Sleeper whose time moves only when a test advances it, so that
// retries, pauses and timers of minutes run instantly and in a fixed order.
#pragma once

#include "base/Clock.h"

#include <coroutine>
#include <map>

namespace quelt {

class VirtualTime final : public Clock, public Sleeper {
public:
    explicit VirtualTime(QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
    ~VirtualTime() override;

    QDateTime now() const override;
    double monotonic() const override { return monotonic_; }

    // Suspends until advance() reaches the deadline (true) or the token is
    // cancelled (false; the sleeper is resumed at once, from cancel()).
    QCoro::Task<bool> sleep(double seconds, CancelToken cancel = CancelToken::none()) override;

    // Moves time forward by `seconds`, resuming every sleeper whose deadline
    // falls inside, in deadline order (ties in the order they began). Sleeps
    // begun by a resumed coroutine within the window are honoured too.
    void advance(double seconds);
    // Advances to the next deadline, if any; returns whether one was reached.
    bool advanceToNext();
    // Jumps the wall clock (as the user changing the clock would) without
    // moving monotonic time or waking sleepers.
    void setWall(const QDateTime& wall);

    std::size_t sleepers() const { return waiting_.size(); }

    struct Waiter;

private:
    friend struct Waiter;
    void remove(Waiter* w);

    QDateTime wallStart_;
    double wallOffset_ = 0;
    double monotonic_ = 1000.0;
    std::multimap<double, Waiter*> waiting_;
};

}  // namespace quelt
