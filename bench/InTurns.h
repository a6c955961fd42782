// Two works taken in turns within each iteration, so that a busy machine
// slows both alike: the time is the first's, "times" how many of the second
// it costs.
#pragma once

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <algorithm>
#include <chrono>

namespace bench {

template <typename Ours, typename Theirs>
void inTurns(benchmark::State& state, Ours ours, Theirs theirs) {
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTotal{}, theirsTotal{};
    for (auto _ : state) {
        const auto start = Clock::now();
        theirs();
        const auto between = Clock::now();
        ours();
        const auto end = Clock::now();
        theirsTotal += between - start;
        oursTotal += end - between;
        state.SetIterationTime(std::chrono::duration<double>(end - between).count());
    }
    state.counters["times"] =
        double(oursTotal.count()) / double(std::max<qint64>(theirsTotal.count(), 1));
}

}  // namespace bench
