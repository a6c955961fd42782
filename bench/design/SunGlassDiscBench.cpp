// One frame of the busy orb's disc: it is repainted every frame while the
// orb breathes, so it must stay well inside a 60 Hz frame (16 ms).
#include "orb/SunGlass.h"
#include "orb/SunGlassDisc.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace quelt::design;

SunGlass::DiscLook busyDisc(double breath) {
    return SunGlass::disc({SunSwitchPhase::busy, 178, false, breath, false});
}

void BusyDiscFrame(benchmark::State& state) {
    QImage target(QSize(356, 356), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    const QImage inner = SunGlass::innerShadowImage(busyDisc(0), 2);
    int frame = 0;
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        SunGlass::paintDisc(painter, busyDisc((frame++ % 30) / 30.0), inner);
    }
    benchmark::DoNotOptimize(target.constBits());
}
BENCHMARK(BusyDiscFrame)->Unit(benchmark::kMillisecond);

}  // namespace
