// A release list of a few thousand events is grouped into days each time a
// release screen opens.
#include "releases/ReleaseCalendar.h"

#include <benchmark/benchmark.h>

#include <QTimeZone>

using namespace quelt;

namespace {

QList<ReleaseEvent> events(int count) {
    QList<ReleaseEvent> out;
    out.reserve(count);
    const qint64 start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        // Spread over about a year, at odd minutes, a third of them date-only,
        // with some titles repeated.
        const qint64 at = start + qint64(i) * 6'317'000;
        out.append(ReleaseEvent{
            i, i % 1500, QStringLiteral("Title"), ReleaseKind::show, double(i % 24), 1,
            QDateTime::fromMSecsSinceEpoch(at, Qt::UTC),
            i % 3 == 0 ? ReleaseEvent::Precision::date : ReleaseEvent::Precision::instant, 0,
            false});
    }
    return out;
}

void grouping(benchmark::State& state, const Calendar& calendar) {
    const QList<ReleaseEvent> list = events(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ReleaseCalendar::days(list, calendar));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DaysMoscow(benchmark::State& state) {
    grouping(state, ReleaseCalendar::moscow());
}
void BM_DaysTokyo(benchmark::State& state) {
    grouping(state, Calendar(QTimeZone(QByteArrayLiteral("Asia/Tokyo"))));
}

// The baseline: the zone asked for the day of each event, one by one, as
// grouping did before it remembered the answers.
void BM_DayOfEachEventMoscow(benchmark::State& state) {
    const QList<ReleaseEvent> list = events(int(state.range(0)));
    const Calendar& calendar = ReleaseCalendar::moscow();
    for (auto _ : state)
        for (const ReleaseEvent& event : list)
            benchmark::DoNotOptimize(ReleaseCalendar::day(event, calendar));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_DayOfEachEventMoscow)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaysMoscow)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaysTokyo)->Arg(5000)->Unit(benchmark::kMillisecond);
