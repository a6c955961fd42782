/*
 * Turns elapsed running time into a stepped breath value, waking only when the shown step is due
 * to change. Starting or changing the swing arms a single-shot timer; its firing shows the
 * scheduled step and arms the next. The curve and the search for the next step come from
 * SkyOrbButton.
 */
#include "orb/SkyBreathClock.h"

#include "orb/SkyOrbButton.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelt::design {

namespace {

SkyBreathClock::Now& nowSource() {
    static SkyBreathClock::Now now;
    return now;
}

double currentSeconds() {
    // An empty function means the built-in clock, which starts at its first use; only differences
    // between readings matter.
    if (nowSource()) return nowSource()();
    static const QElapsedTimer steady = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return steady.nsecsElapsed() / 1e9;
}

constexpr double none = std::numeric_limits<double>::quiet_NaN();

}  // namespace

void SkyBreathClock::setNowSource(Now now) {
    nowSource() = std::move(now);
}

SkyBreathClock::SkyBreathClock(QObject* parent) : QObject(parent), scheduled_(none) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SkyBreathClock::fire);
}

double SkyBreathClock::breathed() const {
    // A clock reading behind runStart_ counts as no progress.
    return running_ ? before_ + std::max(0.0, currentSeconds() - runStart_) : before_;
}

void SkyBreathClock::setRunning(bool running) {
    if (running == running_) return;
    if (running) {
        runStart_ = currentSeconds();
        // Set before arm(), which reads breathed() to work out the wait.
        running_ = true;
        arm(before_);
    } else {
        // Bank the time while running_ is still true; afterwards breathed() would return the old
        // total.
        before_ = breathed();
        running_ = false;
        disarm();
    }
    emit runningChanged();
}

void SkyBreathClock::setSwing(int milliseconds) {
    if (milliseconds == swing_) return;
    swing_ = milliseconds;
    const double now = breathed();
    show(now);
    if (running_) arm(now);
    emit swingChanged();
}

void SkyBreathClock::fire() {
    if (!running_ || std::isnan(scheduled_)) return;
    // The firing shows its own scheduled step, even if the timer woke a
    // little early.
    const double at = std::max(breathed(), scheduled_);
    show(at);
    arm(at);
}

void SkyBreathClock::show(double breathed) {
    const double next = SkyOrbButton::breathStep(SkyOrbButton::breath(breathed, swing_ / 1000.0));
    if (next == value_) return;
    value_ = next;
    emit valueChanged();
}

void SkyBreathClock::arm(double from) {
    const double next = SkyOrbButton::nextBreathStep(from, swing_ / 1000.0);
    if (!std::isfinite(next)) {
        disarm();
        return;
    }
    scheduled_ = next;
    // Rounded up so the timer does not aim early: 120.2 ms becomes 121. An overdue step gives 0.
    const double wait = std::ceil((next - breathed()) * 1000);
    timer_.start(int(std::clamp(wait, 0.0, double(std::numeric_limits<int>::max()))));
}

void SkyBreathClock::disarm() {
    timer_.stop();
    scheduled_ = none;
}

}  // namespace quelt::design
