// The entry point of the application's benchmarks: Google Benchmark inside
// the Qt application object the measured parts need (QCoreApplication for
// models, QGuiApplication for windows).
#pragma once

#include <benchmark/benchmark.h>

namespace vesk::bench {

template <typename Application>
int runBenchmarks(int argc, char** argv) {
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace vesk::bench
