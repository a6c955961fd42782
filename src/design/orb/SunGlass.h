// The glass sun: the disc (clear dark glass off, coral glass busy, a bright
// sun on, a warm ember on but dimmed), the halo behind it and the ripple. Every
// length is given for a 178-point disc and scales with u = diameter / 178.
#pragma once

#include "orb/SunSwitchPhase.h"
#include "tokens/SkyColor.h"

#include <QGradientStops>
#include <QImage>
#include <QList>

#include <array>

class QPainter;

namespace quelt::design::SunGlass {

inline constexpr double referenceDiameter = 178;

struct Stop {
    double location = 0;
    SkyColor color;
    bool operator==(const Stop&) const = default;
};

// Everything the disc draws for one state; `breath` runs from 0 (breathe
// false) to 1 (breathe true) so the repeating animation can pass through.
struct DiscLook {
    double diameter = referenceDiameter;
    // 1. Base glass: the material (or solid colour) in the forced scheme, then the tint.
    SkyColor base;
    SkyColor tint;
    bool isLight = false;
    // 2. Sun: outer and core circles, scaled together.
    double sunOpacity = 0;
    double sunScale = 1;
    // 3. Ember.
    double emberOpacity = 0;
    double emberScale = 1;
    // 4. Busy glow from the bottom (plus-lighter).
    double busyGlowOpacity = 0;
    double busyGlowStrength = 0.4;
    // 5. Highlight ellipse.
    double highlightCentre = 0.24;
    double highlightMiddle = 0.09;
    // 6. Inner shadow.
    double innerShadowOpacity = 0.22;
    double innerShadowWidth = 12;
    double innerShadowBlur = 8;
    double innerShadowY = 6;
    // 7. Sky bounce.
    double skyBounceOpacity = 0;
    // 8. Rim.
    double rimWidth = 1.2;
    std::array<SkyColor, 3> rim;
    // After the stack: the drop shadow.
    SkyColor dropShadow;
    double dropShadowRadius = 20;
    double dropShadowY = 12;
    bool operator==(const DiscLook&) const = default;
};

struct DiscInputs {
    SunSwitchPhase phase = SunSwitchPhase::off;
    double diameter = referenceDiameter;
    bool dimmed = false;
    double breath = 0;
    bool reduceTransparency = false;
    bool operator==(const DiscInputs&) const = default;
};

// The material's stand-ins where nothing behind can be blurred, in the light
// and the dark scheme the glass is forced into.
inline constexpr SkyColor lightMaterial{0.86, 0.91, 0.98, 0.55};
inline constexpr SkyColor darkMaterial{0.62, 0.68, 0.80, 0.16};

// The disc's base layer: the glass material (or, when transparency is
// reduced, a solid fill) in the scheme the glass is forced into, light while
// lit, with the phase's tint over it.
struct GlassDisc {
    SkyColor tint;
    bool isLight = false;
    bool reduceTransparency = false;
    SkyColor base() const;
    bool operator==(const GlassDisc&) const = default;
};

bool isLit(SunSwitchPhase phase, bool dimmed);
// A size the layers can be laid out and painted at: finite and not negative.
bool isDiameter(double value);
double unit(double diameter);
DiscLook disc(const DiscInputs& inputs);
// The look part way from one state to another (colours and numbers mixed
// linearly; flags switch at the end).
DiscLook mix(const DiscLook& from, const DiscLook& to, double t);
// The sun's own fade when lit changes: ease-out over this long.
double sunFadeSeconds(bool reduceMotion);

// The fixed gradients of the light sources (locations along the radius).
const QList<Stop>& sunOuterStops();  // end radius 0.62 x diameter
const QList<Stop>& sunCoreStops();   // end radius 0.4 x diameter
const QList<Stop>& emberStops();     // end radius 0.5 x diameter
inline constexpr double sunOuterRadius = 0.62;
inline constexpr double sunCoreRadius = 0.4;
inline constexpr double emberRadius = 0.5;
inline constexpr double lightCentreY = 0.52;  // unit point of the light sources' centre

// The halo behind the disc, shown only when on.
struct GlowLook {
    double side = 0;         // 2.6 x diameter
    double innerRadius = 0;  // gradient starts at 0.4 x diameter
    double outerRadius = 0;  // and ends at the frame's edge, 1.3 x diameter
    QList<Stop> stops;
    QList<Stop> mask;  // vertical alpha mask, top to bottom
    double scale = 1;
    double opacity = 0;
    bool operator==(const GlowLook&) const = default;
};
GlowLook glow(SunSwitchPhase phase, double diameter, bool dimmed, double breath);

// The gold ring that grows and fades once.
struct RippleLook {
    double lineWidth = 2.5;
    double scale = 1;
    double opacity = 0.85;
    bool operator==(const RippleLook&) const = default;
};
RippleLook ripple(bool run);
inline constexpr double rippleSeconds = 1.25;

// Painting, into a square of `diameter` points (the caller's painter is
// already scaled to pixels). The disc is clipped to its circle; its drop
// shadow is drawn by the caller behind it.
void paintDisc(QPainter& painter, const DiscLook& look, const QImage& innerShadow);
// The blurred inner-shadow ring for a disc, in pixels (cached by the item).
QImage innerShadowImage(const DiscLook& look, qreal devicePixelRatio);
// `additive`: add the halo onto what lies below (plus-lighter), for scene
// graphs that blend premultiplied colour; the software renderer skips
// pixels without coverage, so there it is drawn over normally.
void paintGlow(QPainter& painter, const GlowLook& look, bool additive);
// Turns a premultiplied picture into one that adds its light onto whatever is
// drawn below it (plus-lighter): the colour is kept and the coverage cleared,
// so premultiplied "over" blending becomes a sum.
void makeAdditive(QImage& premultiplied);

}  // namespace quelt::design::SunGlass
