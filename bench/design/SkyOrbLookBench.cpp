// The orb's look when its phase changes: made in C++ as one plain value, with
// nothing allocated (a map of the look's 35 entries used to be rebuilt here).
#include "orb/SkyOrbLookSource.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

static void OrbLookOnAPhaseChange(benchmark::State& state) {
    using quelt::design::SkyOrbLookSource;
    using Phase = quelt::design::SkyPhase::Phase;
    SkyOrbLookSource source;
    bool on = false;
    const long before = allocations.load();
    for (auto _ : state) {
        on = !on;
        source.setPhase(on ? Phase::On : Phase::Busy);
        benchmark::DoNotOptimize(source.look().onRingTrim);
    }
    const long made = allocations.load() - before;
    state.counters["allocations"] = double(made);
    if (made > 0) state.SkipWithError("the look allocated while its phase changed");
}
BENCHMARK(OrbLookOnAPhaseChange);
