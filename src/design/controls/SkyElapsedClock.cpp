/*
 * Keeps the elapsed time as shown and spoken text, moved on by a single-shot timer that each
 * firing arms again. setSince() and setPaused() drop the pending tick first, then show the present
 * time and arm anew if the clock is to run. scheduled_ holds the moment the timer is armed for.
 */
#include "controls/SkyElapsedClock.h"

#include "controls/SkyStatusLine.h"

namespace quelt::design {

namespace {

SkyElapsedClock::Now& nowSource() {
    static SkyElapsedClock::Now now;
    return now;
}

QDateTime currentTime() {
    // With no source set, the empty function counts as false and the system's UTC time is used.
    return nowSource() ? nowSource()() : QDateTime::currentDateTimeUtc();
}

}  // namespace

void SkyElapsedClock::setNowSource(Now now) {
    nowSource() = std::move(now);
}

SkyElapsedClock::SkyElapsedClock(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SkyElapsedClock::fire);
}

void SkyElapsedClock::setSince(const QDateTime& value) {
    const QDateTime next = value.isValid() ? value.toUTC() : QDateTime();
    if (next == since_ && next.isValid() == since_.isValid()) return;
    since_ = next;
    timer_.stop();
    scheduled_ = {};
    emit sinceChanged();
    if (!since_.isValid()) {
        show({});
        return;
    }
    const QDateTime now = currentTime();
    show(now);
    if (!paused_) arm(now);
}

void SkyElapsedClock::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    timer_.stop();
    scheduled_ = {};
    if (!paused_ && since_.isValid()) {
        const QDateTime now = currentTime();
        show(now);
        arm(now);
    }
    emit pausedChanged();
}

void SkyElapsedClock::fire() {
    // fire() can also be called from outside, so it does nothing when no tick is pending.
    if (!since_.isValid() || !scheduled_.isValid() || paused_) return;
    // The firing shows its own scheduled second, even if the timer woke a
    // little early or late.
    const QDateTime date = scheduled_;
    show(date);
    const QDateTime now = currentTime();
    // Counts on from the later of the two. If the timer wakes at 4.998 s for the tick at 5 s,
    // arming from 4.998 would schedule 5 s again.
    arm(now > date ? now : date);
}

void SkyElapsedClock::show(const QDateTime& date) {
    const QString text = since_.isValid() ? SkyStatusLine::stopwatch(since_, date) : QString();
    const QString spoken = since_.isValid() ? SkyStatusLine::spoken(since_, date) : QString();
    // Both texts share one signal, so it is sent when either differs.
    if (text == text_ && spoken == spoken_) return;
    text_ = text;
    spoken_ = spoken;
    emit textChanged();
}

void SkyElapsedClock::arm(const QDateTime& now) {
    // A moment weeks ahead is approached in the longest steps a timer takes.
    const qint64 wait = std::min<qint64>(SkyStatusLine::millisecondsToNextTick(since_, now),
                                         std::numeric_limits<int>::max());
    scheduled_ = now.addMSecs(wait);
    timer_.start(int(wait));
}

}  // namespace quelt::design
