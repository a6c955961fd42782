// The popover panel's drop shadow: drawn whenever the panel's size or the
// screen's scale changes, on the GUI thread, so it must stay well inside a
// frame's time (the mark: 100 ms on the development machine).
#include "shapes/SkyShapeShadow.h"

#include <QColor>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

using quelt::design::SkyShapeShadow;

void LargePanelShadow(benchmark::State& state) {
    QImage image;
    for (auto _ : state) {
        image = SkyShapeShadow::render({560, 400}, 18, false, 18, QColor(0, 0, 0, 56), 2.0);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(LargePanelShadow)->Unit(benchmark::kMillisecond);

}  // namespace
