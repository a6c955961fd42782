// Number texts are read for every field of every answer; keep them cheap.
#include "base/Numbers.h"

#include <benchmark/benchmark.h>

static void BM_ParseDouble(benchmark::State& state) {
    const QString text = QStringLiteral("12345.678");
    for (auto _ : state) benchmark::DoNotOptimize(quelt::Numbers::parseDouble(text));
}
BENCHMARK(BM_ParseDouble);

static void BM_Fixed(benchmark::State& state) {
    double x = 0.25;
    for (auto _ : state) benchmark::DoNotOptimize(quelt::Numbers::fixed(x, 1));
}
BENCHMARK(BM_Fixed);
