// The entry point of the design module's benchmarks: an offscreen GUI
// application (image plugins, painting) around Google Benchmark.
#pragma once

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#define QUELT_DESIGN_BENCHMARK_MAIN()                                     \
    int main(int argc, char** argv) {                                     \
        qputenv("QT_QPA_PLATFORM", "offscreen");                          \
        QGuiApplication app(argc, argv);                                  \
        benchmark::Initialize(&argc, argv);                               \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        benchmark::RunSpecifiedBenchmarks();                              \
        benchmark::Shutdown();                                            \
        return 0;                                                         \
    }
