// The sky's painter state: three gradient colours, five layer strengths and
// the settings that are not animated. Its 17 numbers are what a change of sky
// state cross-fades, and `layers()` says which layers that state builds and
// how strongly.
#pragma once

#include "sky/SkyMode.h"
#include "sky/SkyVector.h"
#include "tokens/SkyState.h"
#include "tokens/SkyTheme.h"

#include <optional>

namespace quelt::design {

namespace SkyStates {
// night → dawn → day → overcast → aurora → night.
SkyState next(SkyState state);
}  // namespace SkyStates

// The sky backdrop's rules that do not draw.
namespace SkyBackdrop {
// Seconds of the cross-fade: 1.2 from dawn to day, 0.8 for every other pair.
double duration(SkyState from, SkyState to);
// Motion stops when any of these holds, checked in this order.
bool paused(bool reduceMotion, bool still, bool onScreen, bool sceneActive);
}  // namespace SkyBackdrop

// A strength at or below this builds no layer.
inline constexpr double skyLayerThreshold = 0.004;

struct SkySurface {
    SkyRGBA top;
    SkyRGBA mid;
    SkyRGBA bottom;
    double clouds = 0;
    double stars = 0;
    double glow = 0;
    double gray = 0;
    double aurora = 0;
    QList<double> stops;
    SkyMode mode = SkyMode::full;
    bool paused = false;
    SkyTheme theme = SkyTheme::light;

    bool operator==(const SkySurface&) const = default;

    static constexpr int animatableCount = 17;
    // The fixed navy of the lower washes (3, 14, 48).
    static constexpr SkyRGBA navy{3 / 255.0, 14 / 255.0, 48 / 255.0, 1};

    // The painter of a settled state: its gradient's colours and stops, and
    // the strengths of its layers.
    static SkySurface of(SkyState shown, SkyMode mode, bool paused, SkyTheme theme);

    // top, mid, bottom (r, g, b, a each), clouds, stars, glow, gray, aurora.
    SkyVector animatableData() const;
    // Fewer than 17 values change nothing.
    void setAnimatableData(const SkyVector& data);

    // The gradient's three locations; missing ones are 0, 0.62 and 1.
    double topStop() const;
    double midStop() const;
    double bottomStop() const;

    // Which layers are built, and their parameters.
    struct Layers {
        std::optional<double> dawnGlow;  // amount
        std::optional<double> night;     // opacity
        double moonlight = 1;            // the night layer's halo strength
        std::optional<double> aurora;    // opacity, drawn with the screen blend
        std::optional<double> sunBloom;  // opacity, drawn with plus-lighter
        std::optional<double> clouds;    // opacity of the cloud field
        double cloudWarm = 0;            // tint towards the dawn twins
        double cloudGray = 0;            // the overcast tint
        std::optional<double> duskWash;  // ambient: the dusk fill's opacity
        bool navyFromCentre = false;     // ambient: clear to navy 0.26
        bool navyShade = false;          // full: clear at 0.55 to navy 0.3

        bool operator==(const Layers&) const = default;
    };
    Layers layers() const;
};

}  // namespace quelt::design
