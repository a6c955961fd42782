/*
 * Holds the sky's numeric state and the rules that turn it into layers. of() builds the state for
 * a settled sky, with colours and strengths from its gradient. A cross-fade reads those numbers
 * with animatableData() and writes blended ones back with setAnimatableData(), while stops, mode,
 * paused and theme stay as they were. layers() then derives what to draw from whatever strengths
 * are current, including the in-between ones.
 */
#include "sky/SkySurface.h"

#include <algorithm>

namespace quelt::design {

namespace SkyStates {

SkyState next(SkyState state) {
    switch (state) {
        case SkyState::night:
            return SkyState::dawn;
        case SkyState::dawn:
            return SkyState::day;
        case SkyState::day:
            return SkyState::overcast;
        case SkyState::overcast:
            return SkyState::aurora;
        case SkyState::aurora:
            return SkyState::night;
    }
    // Reached only by a value outside the enumeration.
    return SkyState::night;
}

}  // namespace SkyStates

namespace SkyBackdrop {

double duration(SkyState from, SkyState to) {
    return from == SkyState::dawn && to == SkyState::day ? 1.2 : 0.8;
}

bool paused(bool reduceMotion, bool still, bool onScreen, bool sceneActive) {
    return reduceMotion || still || !onScreen || !sceneActive;
}

}  // namespace SkyBackdrop

namespace {

SkyRGBA rgba(const SkyColor& color) {
    return {color.red, color.green, color.blue, color.opacity};
}

double clamp01(double x) {
    return std::clamp(x, 0.0, 1.0);
}

}  // namespace

SkySurface SkySurface::of(SkyState shown, SkyMode mode, bool paused, SkyTheme theme) {
    const SkyGradient g = SkyStates::gradient(shown, theme);
    SkySurface s;
    // A gradient with fewer than three colours leaves the missing ones opaque black, the default
    // SkyRGBA.
    const auto color = [&](qsizetype i) {
        return i < g.colors.size() ? rgba(g.colors[i]) : SkyRGBA{};
    };
    s.top = color(0);
    s.mid = color(1);
    s.bottom = color(2);
    s.clouds = g.clouds;
    s.stars = g.stars ? 1 : 0;
    s.glow = shown == SkyState::dawn ? 1 : 0;
    s.gray = shown == SkyState::overcast ? 1 : 0;
    s.aurora = shown == SkyState::aurora ? 1 : 0;
    s.stops = g.stops;
    s.mode = mode;
    s.paused = paused;
    s.theme = theme;
    return s;
}

// The order here is a contract with setAnimatableData(), which reads the same positions back;
// change both together.
SkyVector SkySurface::animatableData() const {
    return {{top.r, top.g, top.b, top.a, mid.r, mid.g, mid.b, mid.a, bottom.r, bottom.g, bottom.b,
             bottom.a, clouds, stars, glow, gray, aurora}};
}

void SkySurface::setAnimatableData(const SkyVector& data) {
    // The fixed indices below reach 16, so a shorter list must be refused whole. Values beyond the
    // 17th are ignored.
    if (data.values.size() < animatableCount) return;
    const std::span<const double> v(data.values.constData(), std::size_t(data.values.size()));
    top = SkyRGBA::fromSlice(v.subspan(0, 4));
    mid = SkyRGBA::fromSlice(v.subspan(4, 4));
    bottom = SkyRGBA::fromSlice(v.subspan(8, 4));
    clouds = v[12];
    stars = v[13];
    glow = v[14];
    gray = v[15];
    aurora = v[16];
}

double SkySurface::topStop() const {
    return stops.isEmpty() ? 0 : stops.first();
}

double SkySurface::midStop() const {
    return stops.size() < 2 ? 0.62 : stops[1];
}

// A single stop is returned for the top and the bottom alike.
double SkySurface::bottomStop() const {
    return stops.isEmpty() ? 1 : stops.last();
}

SkySurface::Layers SkySurface::layers() const {
    Layers l;
    // Strictly greater: a strength of exactly 0.004 builds nothing. This also keeps negative
    // strengths out, so the built layers need just an upper limit.
    const auto built = [](double strength) { return strength > skyLayerThreshold; };
    if (built(glow)) l.dawnGlow = std::min(glow, 1.0);
    if (built(stars)) l.night = std::min(stars, 1.0);
    // A full aurora dims the halo to 0.45.
    l.moonlight = 1 - 0.55 * clamp01(aurora);
    if (built(aurora)) l.aurora = std::min(aurora, 1.0) * (mode == SkyMode::ambient ? 0.8 : 1.0);
    if (mode == SkyMode::ambient && built(clouds))
        l.sunBloom = std::min(clouds, 1.0) * (1 - clamp01(gray)) * (1 - clamp01(glow));
    if (built(clouds)) {
        l.clouds = std::min(clouds, 1.0);
        l.cloudWarm = clamp01(glow);
        l.cloudGray = clamp01(gray);
    }
    if (mode == SkyMode::ambient) {
        // Present in ambient mode even when full stars bring it to 0; with stars at 0.25 it is
        // 0.16 × 0.75 = 0.12.
        l.duskWash = 0.16 * (1 - clamp01(stars));
        l.navyFromCentre = true;
    }
    l.navyShade = mode == SkyMode::full;
    return l;
}

}  // namespace quelt::design
