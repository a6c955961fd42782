// The entry point of the application's benchmarks: Google Benchmark inside
// the Qt application object the measured parts need (QCoreApplication for
// models, QGuiApplication for windows). `prepare` runs once the application
// is made, as the program's own start does (the scene graph it draws with).
#pragma once

#include <benchmark/benchmark.h>

namespace vesk::bench {

template <typename Application>
int runBenchmarks(int argc, char** argv, void (*prepare)() = nullptr) {
    Application app(argc, argv);
    if (prepare) prepare();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace vesk::bench
