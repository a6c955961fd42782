// The power orb's geometry, looks and rules: the round button at the top of
// the connection panel showing off, busy or on as a glass sun with a ring and a
// face (the power glyph, or the scan face with its moving light).
#pragma once

#include "orb/SunGlass.h"
#include "orb/SunSwitchPhase.h"
#include "tokens/SkyColor.h"

#include <QGradientStops>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace quelt::design::SkyOrbButton {

enum class Face { power, scan };

inline constexpr double diameter = 178;  // the sun disc and its glow
inline constexpr double frame = 262;     // the orb's square box
inline constexpr double ringBox = 208;   // the ring, and the ripple's diameter
inline constexpr double trackWidth = 1.5;
inline constexpr SkyColor trackColor{1, 1, 1, 0.14};
inline constexpr double busyArcWidth = 3;
inline constexpr double busyArcTrim = 0.28;        // of the outline, from 3 o'clock clockwise
inline constexpr double busyArcGradientEnd = 100;  // degrees where the arc is full gold
inline constexpr double busyArcShadowRadius = 5;
inline constexpr double onRingWidth = 2;
inline constexpr double onRingShadowRadius = 7;
inline constexpr double pressedScale = 0.96;
inline constexpr double pressResponse = 0.28;
inline constexpr double pressDamping = 0.62;
inline constexpr double disabledOpacity = 0.45;
inline constexpr double failedSaturation = 0.3;
inline constexpr double spinSeconds = 1.3;
inline constexpr double breatheSeconds = 3.8;
inline constexpr double glyphSize = 44;
inline constexpr double glyphShadowRadius = 6;
inline constexpr double glyphShadowY = 2;
// The busy glyph's pulse: down to this opacity and back, each way this long.
inline constexpr double pulseLow = 0.35;
inline constexpr double pulseSeconds = 0.7;

// The breath of the glow and the sun disc, `seconds` after the breathing
// began: from 0 (breathe false) to 1 (breathe true) in an ease-in-out swing
// of `swing` seconds, back to 0 in the next, and so on without end.
double breath(double seconds, double swing = breatheSeconds);
// The layers take the breath in steps of 1/breathSteps: the swelling is a
// few pixels over a swing, so the steps do not show, and the orb is drawn a
// few times a second instead of on every frame.
inline constexpr int breathSteps = 12;
double breathStep(double breath);
// The first moment after `seconds` at which the stepped breath changes (the
// step's own value is reached there); infinity when it never does.
double nextBreathStep(double seconds, double swing = breatheSeconds);

// Phase changes ease in and out over this long.
double phaseSeconds(bool reduceMotion);
// The glyph's colour change eases out over this long.
double glyphSeconds(bool reduceMotion);

// Only the circle inscribed in the frame takes clicks.
bool hits(QPointF point, double frameSide = frame);

// The ripple counter after a phase change: one more when busy becomes on.
int nextRipple(SunSwitchPhase from, SunSwitchPhase to, int ripple);
bool showsRipple(int ripple, bool reduceMotion);

struct RingLook {
    double busyArcOpacity = 0;
    double onRingTrim = 0;  // 0 to 1 of the outline, from 12 o'clock clockwise
    double onRingOpacity = 0;
    SkyColor onRingColor;    // gold at 0.9, 0.725 when dimmed
    SkyColor onRingShadow;   // gold at 0.4, 0.2 when dimmed
    SkyColor busyArcShadow;  // gold at 0.5
    bool operator==(const RingLook&) const = default;
};
RingLook ring(SunSwitchPhase phase, bool dimmed);

struct GlyphLook {
    SkyColor color;
    SkyColor shadow;
    bool pulses = false;
    bool operator==(const GlyphLook&) const = default;
};
GlyphLook glyph(SunSwitchPhase phase, bool dimmed, bool reduceMotion);

// The busy arc's angular gradient (gold clear at 0 degrees, full at 100,
// clockwise) as the stops of Qt's conical gradient, which runs counter-
// clockwise from its angle: a stop at clockwise angle a sits at (360 - a) / 360.
QGradientStops busyArcConicalStops();
struct AngleStop {
    double degrees;  // clockwise from 3 o'clock
    SkyColor color;
};
QGradientStops conicalStops(const QList<AngleStop>& clockwise);

// The outline of an arc stroked `width` wide with round caps, as a filled
// shape (SVG path data): so it can take a gradient fill. Angles clockwise
// from 3 o'clock; the sweep is positive and below 360.
QString roundCappedArc(QPointF centre, double radius, double width, double startDegrees,
                       double sweepDegrees);

// Spoken texts: the label and the value by face and phase.
QString accessibilityLabel(Face face);
QString accessibilityValue(Face face, SunSwitchPhase phase);

}  // namespace quelt::design::SkyOrbButton

namespace quelt::design::ScanFace {

inline constexpr double side = 66;
inline constexpr double period = 3.2;
inline constexpr double cornerWidth = 3.2;
inline constexpr double cornerShadowRadius = 6;
inline constexpr double cornerShadowY = 2;
inline constexpr SkyColor cornerShadow{0, 0, 0, 0.25};
inline constexpr double barInset = 14;  // the bar is side - 14 wide
inline constexpr double barHeight = 3;
inline constexpr double trailInset = 6;  // the trail is 6 narrower than the bar
inline constexpr double trailHeight = 24;
inline constexpr double trailShift = 12;  // above the bar while falling, below while rising
inline constexpr double trailBlur = 4;
inline constexpr double barGlowRadius = 6;
inline constexpr double barWideGlowRadius = 14;
// Seconds from 1970 to the reference date 2001-01-01 00:00 UTC.
inline constexpr double referenceDateOffset = 978307200;

struct Light {
    double position = 0.5;  // fraction of the face's height
    bool falling = true;
    bool operator==(const Light&) const = default;
};
// Where the light is at `t` seconds since 2001, with no state: down from 14 %
// to 86 % in the first half of the period, back up in the second, easing at
// both ends. p = 0.5 exactly counts as rising.
Light light(double t, double period = ScanFace::period);
// The still light under reduce motion.
inline constexpr Light stillLight{0.5, true};
// The light's strength: 0.45 + 0.55 x power (power 0.5 when dimmed).
double strength(double power);
double power(bool dimmed);

// The four corner brackets in a rectangle: SVG path data, open strokes.
QString viewfinderCorners(const QRectF& rect);

}  // namespace quelt::design::ScanFace
