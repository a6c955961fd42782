/*
 * Measures the process's memory and keeps the first value, the peak and the sample count of a run
 * in one state behind a mutex. sample() adds a measurement to the run, trace() only sets one
 * beside it, and reset() ends the run but keeps an injected clock and source. measure() and
 * currentTime() take the same mutex themselves, so they must be called before it is locked.
 */
#include "tunnel/MemoryWatch.h"

#include "base/Numbers.h"

#include <QFile>

#include <mutex>

using namespace Qt::StringLiterals;

namespace quelt::MemoryWatch {

namespace {

struct State {
    std::mutex lock;
    std::optional<QDateTime> startedAt;
    quint64 first = 0;
    quint64 peak = 0;
    qint64 samples = 0;
    std::shared_ptr<Clock> clock = Clock::system();
    std::function<quint64()> footprint;
};

State& state() {
    static State s;
    return s;
}

// Caller holds the lock.
qint64 minutesSince(const State& s, const QDateTime& now) {
    if (!s.startedAt) return 0;
    return s.startedAt->msecsTo(now) / 60'000;  // truncates toward zero
}

quint64 measure() {
    // The source is copied out and called unlocked: the mutex is not recursive, so a source that
    // called back into this namespace would otherwise deadlock.
    std::function<quint64()> source;
    {
        std::lock_guard guard(state().lock);
        source = state().footprint;
    }
    return source ? source() : footprint();
}

QDateTime currentTime() {
    std::shared_ptr<Clock> clock;
    {
        std::lock_guard guard(state().lock);
        clock = state().clock;
    }
    return clock->now();
}

QString mebibytes(quint64 bytes) {
    return Numbers::fixed(double(bytes) / 1024.0 / 1024.0, 1);
}

}  // namespace

double Trace::growthMBPerHour() const {
    if (minutes < 10) return 0;
    // The unsigned difference wraps on a fall and the cast brings it back, so 90 - 100 gives -10.
    // A growth of 12 MiB in 12 minutes is 12 / 0.2 = 60 per hour.
    const auto grown = qint64(now - first);  // signed: a fall is negative
    return double(grown) / 1024.0 / 1024.0 / (double(minutes) / 60.0);
}

QString Trace::summary() const {
    QString trend;
    if (minutes >= 10) {
        trend = Numbers::fixed(growthMBPerHour(), 1);
        // A negative number brings its own sign; the others, zero included, get a plus.
        if (!trend.startsWith(u'-')) trend.prepend(u'+');
        trend += u" МБ/ч"_s;
    } else {
        trend = u"рано судить"_s;
    }
    return u"память "_s + mebibytes(now) + u" МБ, пик "_s + mebibytes(peak) + u", старт "_s +
           mebibytes(first) + u", "_s + Numbers::integer(minutes) + u" мин, тренд "_s + trend;
}

quint64 footprint() {
    QFile file(u"/proc/self/status"_s);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    // Files under /proc report a size of 0, so the text is read to its end and not by size.
    const QByteArray status = file.readAll();
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("RssAnon:")) continue;
        const QByteArray rest = line.sliced(8).trimmed();  // "1234 kB"
        if (!rest.endsWith(" kB")) return 0;
        bool ok = false;
        const quint64 kib = rest.chopped(3).trimmed().toULongLong(&ok);
        // The bound, 2^54 - 1, is the largest count that can be multiplied by 1024 without
        // overflow; "1234 kB" gives 1263616 bytes.
        return ok && kib <= (~quint64(0) >> 10) ? kib * 1024 : 0;
    }
    return 0;
}

Trace sample() {
    const quint64 measured = measure();  // before the lock: the query may be slow
    const QDateTime now = currentTime();
    State& s = state();
    std::lock_guard guard(s.lock);
    // The first sample after the start or a reset() becomes the baseline for growth, and the next
    // line makes it the peak too.
    if (!s.startedAt) {
        s.startedAt = now;
        s.first = measured;
    }
    if (s.peak < measured) s.peak = measured;
    ++s.samples;
    return Trace{measured, s.peak, s.first, s.samples, minutesSince(s, now)};
}

Trace trace() {
    const quint64 measured = measure();
    const QDateTime now = currentTime();
    State& s = state();
    std::lock_guard guard(s.lock);
    // The measured value can lie above the peak here, because only sample() raises the peak.
    // Before a first sample the other fields are all 0.
    return Trace{measured, s.peak, s.first, s.samples, minutesSince(s, now)};
}

void reset() {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.startedAt.reset();
    s.first = 0;
    s.peak = 0;
    s.samples = 0;
}

void inject(std::shared_ptr<Clock> clock, std::function<quint64()> footprint) {
    State& s = state();
    std::lock_guard guard(s.lock);
    // currentTime() uses the clock without a null check, so one must always be set. An empty
    // footprint source may be stored, as measure() then falls back to footprint().
    s.clock = clock ? std::move(clock) : Clock::system();
    s.footprint = std::move(footprint);
}

}  // namespace quelt::MemoryWatch
