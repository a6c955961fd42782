// One frame of the animated sky for each state, settled (the caches of the
// base and the prepared sprites warm, as between the ticker's frames).
#include "DesignBenchMain.h"
#include "sky/SkyArt.h"
#include "sky/SkyRenderer.h"

using namespace quelt::design;

namespace {

QList<QImage> load(const QStringList& names) {
    auto future = SkyArt::images(names);
    future.waitForFinished();
    return future.result();
}

void frame(benchmark::State& state, SkyState sky, SkyMode mode, double scale) {
    SkyRenderer renderer;
    // The frame is painted at one pixel a point whatever the display's scale;
    // the scale only sizes the star picture, which is not in the frame.
    (void)scale;
    renderer.setSize(QSizeF(1440, 900));
    renderer.setSurface(SkySurface::of(sky, mode, false, SkyTheme::dark));
    renderer.setClouds(load(SkyArt::cloudNames()), -10);
    renderer.setDawnClouds(load(SkyArt::dawnCloudNames()));
    renderer.setCurtains(load(SkyArt::auroraNames()), -10);
    double t = 0;
    renderer.renderFrame(800'000'000 + t, t);
    for (auto _ : state) {
        t += 1.0 / 30;
        benchmark::DoNotOptimize(renderer.renderFrame(800'000'000 + t, t));
    }
}

}  // namespace

#define SKY_FRAME(name, sky, mode)                                          \
    BENCHMARK_CAPTURE(frame, name##_at1, SkyState::sky, SkyMode::mode, 1.0) \
        ->Unit(benchmark::kMillisecond);                                    \
    BENCHMARK_CAPTURE(frame, name##_at2, SkyState::sky, SkyMode::mode, 2.0) \
        ->Unit(benchmark::kMillisecond)

SKY_FRAME(night_full, night, full);
SKY_FRAME(dawn_full, dawn, full);
SKY_FRAME(day_full, day, full);
SKY_FRAME(overcast_full, overcast, full);
SKY_FRAME(aurora_full, aurora, full);
SKY_FRAME(day_ambient, day, ambient);

QUELT_DESIGN_BENCHMARK_MAIN();
