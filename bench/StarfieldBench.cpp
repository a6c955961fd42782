// Painting the star picture (the work its pool does on a cache miss).
#include "DesignBenchMain.h"
#include "sky/Starfield.h"

using namespace quelt::design;

namespace {

void paint(benchmark::State& state, QSizeF points, double scale) {
    for (auto _ : state) {
        QImage picture = Starfield::paint(points, scale);
        benchmark::DoNotOptimize(picture);
    }
}

}  // namespace

BENCHMARK_CAPTURE(paint, phone_390x844_at3, QSizeF(390, 844), 3.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, laptop_1440x900_at2, QSizeF(1440, 900), 2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, desktop_2560x1440_at1, QSizeF(2560, 1440), 1.0)
    ->Unit(benchmark::kMillisecond);

QUELT_DESIGN_BENCHMARK_MAIN();
