/*
 * Polls the tunnel for the core's measurements in two independent ways: a cancellable loop begun
 * by start, and single polls made by refresh. Both are coroutines that can outlive the watch, so
 * after an await or an emit they check a QPointer before they touch a member again.
 */
#include "CoreWatch.h"

#include "DesktopTunnel.h"

#include <QPointer>

namespace vesk {

namespace {

// The core is first asked 3 s after the exit check, then every 20 s.
constexpr double firstPoll = 3;
constexpr double pollPause = 20;

}  // namespace

CoreWatch::CoreWatch(DesktopTunnel& tunnel, std::shared_ptr<quelt::Sleeper> sleeper,
                     std::function<bool()> isOn, QObject* parent)
    : QObject(parent), tunnel_(tunnel), sleeper_(std::move(sleeper)), isOn_(std::move(isOn)) {}

CoreWatch::~CoreWatch() {
    stop();
}

void CoreWatch::start() {
    stop();
    // The loop gets its own copy of the token and watching_ keeps one for stop, so a new start
    // ends the earlier loop and not its own.
    quelt::CancelToken cancel;
    watching_ = cancel;
    run(cancel);
}

void CoreWatch::stop() {
    if (watching_) watching_->cancel();
    watching_.reset();
}

QCoro::Task<void> CoreWatch::run(quelt::CancelToken cancel) {
    QPointer<CoreWatch> self(this);
    const auto sleeper = sleeper_;
    co_await sleeper->sleep(firstPoll, cancel);
    if (!self) co_return;
    while (!cancel.isCancelled() && isOn_()) {
        const std::optional<CoreObservation> seen = co_await tunnel_.observatory();
        if (!self) co_return;
        if (seen && !seen->entrances.isEmpty()) emit observed(*seen);
        // A handler of observed may have deleted the watch.
        if (!self) co_return;
        co_await sleeper->sleep(pollPause, cancel);
        if (!self) co_return;
    }
}

void CoreWatch::refresh() {
    if (!isOn_() || refreshing_) return;
    refreshing_ = true;
    refreshOnce();
}

QCoro::Task<void> CoreWatch::refreshOnce() {
    QPointer<CoreWatch> self(this);
    const std::optional<CoreObservation> seen = co_await tunnel_.observatory();
    if (!self) co_return;
    // The tunnel may have gone down while the answer was awaited, so isOn_ is asked again.
    if (seen && !seen->entrances.isEmpty() && isOn_()) emit observed(*seen);
    if (!self) co_return;
    refreshing_ = false;
}

}  // namespace vesk
