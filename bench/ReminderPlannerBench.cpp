// Reminders are planned again after every refresh of the followed titles'
// upcoming releases.
#include "releases/ReleaseCalendar.h"
#include "releases/ReminderPlanner.h"

#include <benchmark/benchmark.h>

#include <QTimeZone>

using namespace quelt;

// Times ReminderPlanner::plan on two synthetic schedules. Each benchmark builds its events,
// followed ids, calendar and text once, before the loop, so the iterations time planning alone.
// The start moment is fixed rather than read from the clock, which gives every run the same input.
static void BM_Plan(benchmark::State& state) {
    const QDateTime now = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
    QList<ReleaseEvent> events;
    QSet<qint64> followed;
    // The ids are the multiples of 3 from 0 to 597, so with title ids i % 600 an event is followed
    // exactly when i is divisible by 3: 667 of the 2,000.
    for (qint64 t = 0; t < 200; ++t) followed.insert(t * 3);
    for (int i = 0; i < 2000; ++i) {
        // Steps of 1,777 seconds spread the events over about 41 days. As 600 is divisible by 4, a
        // title keeps one precision in all its events.
        events.append(ReleaseEvent{
            i, i % 600, QStringLiteral("Title"), ReleaseKind::anime, double(i % 13), 1,
            now.addSecs(qint64(i) * 1777),
            i % 4 == 0 ? ReleaseEvent::Precision::date : ReleaseEvent::Precision::instant, 0,
            false});
    }
    const Calendar berlin(QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    const ReleaseText text(now, berlin, QLocale(QLocale::Russian), {QStringLiteral("ru")});
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ReminderPlanner::plan(events, followed, now, berlin, 9, text, ReminderPlanner::limit));
}
BENCHMARK(BM_Plan)->Unit(benchmark::kMillisecond);

// A large follow list: 1,500 followed titles among 5,000 events over a year.
static void BM_Plan1500Of5000(benchmark::State& state) {
    const QDateTime now = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
    QList<ReleaseEvent> events;
    QSet<qint64> followed;
    for (qint64 t = 0; t < 1500; ++t) followed.insert(t);
    // Title ids wrap at 2,000, so 4,000 of the 5,000 events are followed. As 2,000 is not
    // divisible by 3, one title's events mix precisions: title 0 has a date at i = 0 and an
    // instant at i = 2000.
    for (int i = 0; i < 5000; ++i) {
        events.append(ReleaseEvent{
            i, i % 2000, QStringLiteral("Title"), ReleaseKind::show, double(i % 13), 1,
            now.addSecs(qint64(i) * 6317),
            i % 3 == 0 ? ReleaseEvent::Precision::date : ReleaseEvent::Precision::instant, 0,
            false});
    }
    const Calendar& moscow = ReleaseCalendar::moscow();
    const ReleaseText text(now, moscow, QLocale(QLocale::Russian), {QStringLiteral("ru")});
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ReminderPlanner::plan(events, followed, now, moscow, 9, text, ReminderPlanner::limit));
}
BENCHMARK(BM_Plan1500Of5000)->Unit(benchmark::kMillisecond);
