/*
 * Works out the orb's breath, hit area, phase looks, outlines and accessibility texts, and the
 * moving light of the scan face. These are free functions that keep no state, so callers hold
 * things such as the elapsed seconds and the ripple count and pass them in. The breath functions
 * build on one another: nextBreathStep samples breathStep over breath, so the moment it finds
 * agrees with the value that is shown.
 */
#include "orb/SkyOrbButton.h"

#include "shapes/SkyShapes.h"
#include "tokens/SkyCurve.h"
#include "tokens/SkyInk.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelt::design::SkyOrbButton {

double breath(double seconds, double swing) {
    // Written as !(swing > 0) so that NaN is refused along with zero and negative swings.
    if (!(swing > 0) || !std::isfinite(seconds) || seconds <= 0) return 0;
    // Gives a place from 0 to 2 within a there-and-back cycle. With a swing of 3.8, 5.7 seconds
    // gives 1.5, which is halfway through the way back: 1 - easeInOut(0.5).
    const double local = std::fmod(seconds, 2 * swing) / swing;
    return local < 1 ? SkyCurves::easeInOut.valueAt(local)
                     : 1 - SkyCurves::easeInOut.valueAt(local - 1);
}

double breathStep(double breath) {
    return std::round(std::clamp(breath, 0.0, 1.0) * breathSteps) / breathSteps;
}

double nextBreathStep(double seconds, double swing) {
    constexpr double never = std::numeric_limits<double>::infinity();
    // The limit on seconds / swing keeps index + 1 exact in a double.
    if (!(swing > 0) || !std::isfinite(seconds) || seconds / swing > 1e12) return never;
    const double from = std::max(seconds, 0.0);
    const double shown = breathStep(breath(from, swing));
    const auto changed = [&](double t) { return breathStep(breath(t, swing)) != shown; };
    // Within one swing the breath only rises or only falls: when the swing's
    // end shows another step, the change lies before it, where a bisection
    // finds it; otherwise it lies in a later swing (the next, as a swing
    // runs from one end of the breath to the other).
    double start = from;
    double index = std::floor(from / swing);
    for (int swings = 0; swings < 4; ++swings, ++index) {
        const double end = (index + 1) * swing;
        // Rounding in the floor can put this end at or before the start, leaving no interval to
        // search.
        if (end <= start) continue;
        if (changed(end)) {
            double before = start, after = end;
            // Throughout, before shows the old step and after shows a new one. A full swing of 3.8
            // seconds takes 32 halvings to get below 1e-9; the cap of 64 ends the loop when large
            // times leave doubles too coarse for that gap.
            for (int i = 0; i < 64 && after - before > 1e-9; ++i) {
                const double middle = (before + after) / 2;
                if (changed(middle))
                    after = middle;
                else
                    before = middle;
            }
            // Returns the side already past the change, so showing the breath at this moment does
            // give another step.
            return after;
        }
        start = end;
    }
    return never;
}

double phaseSeconds(bool reduceMotion) {
    return reduceMotion ? 0.25 : 0.9;
}

double glyphSeconds(bool reduceMotion) {
    return reduceMotion ? 0.2 : 0.32;
}

bool hits(QPointF point, double side) {
    const double r = side / 2;
    const double dx = point.x() - r, dy = point.y() - r;
    // The rim counts as a hit. For a side of 100, (100, 50) gives 2500 <= 2500 and hits, while the
    // corner (0, 0) gives 5000 and misses.
    return dx * dx + dy * dy <= r * r;
}

int nextRipple(SunSwitchPhase from, SunSwitchPhase to, int ripple) {
    // The count rises only when busy ends in on; going from off straight to on leaves it alone.
    return from == SunSwitchPhase::busy && to == SunSwitchPhase::on ? ripple + 1 : ripple;
}

bool showsRipple(int ripple, bool reduceMotion) {
    return ripple > 0 && !reduceMotion;
}

RingLook ring(SunSwitchPhase phase, bool dimmed) {
    RingLook look;
    look.busyArcOpacity = phase == SunSwitchPhase::busy ? 1 : 0;
    look.onRingTrim = phase == SunSwitchPhase::on ? 1 : 0;
    look.onRingOpacity = phase == SunSwitchPhase::on ? 1 : 0;
    look.onRingColor = SkyInk::gold.withOpacity(dimmed ? 0.725 : 0.9);
    look.onRingShadow = SkyInk::gold.withOpacity(dimmed ? 0.2 : 0.4);
    look.busyArcShadow = SkyInk::gold.withOpacity(0.5);
    return look;
}

GlyphLook glyph(SunSwitchPhase phase, bool dimmed, bool reduceMotion) {
    const bool lit = SunGlass::isLit(phase, dimmed);
    GlyphLook look;
    look.color = lit ? SkyColor{0.30, 0.17, 0.02, 0.88} : SkyInk::primary;
    look.shadow = SkyColor::black(lit ? 0 : 0.25);
    look.pulses = phase == SunSwitchPhase::busy && !reduceMotion;
    return look;
}

// Qt's conical gradient runs counter-clockwise, so each angle is mirrored: 90 degrees clockwise
// lands at 270 / 360 = 0.75. Walking the list backwards keeps positions ascending, provided the
// input angles ascend.
QGradientStops conicalStops(const QList<AngleStop>& clockwise) {
    QGradientStops stops;
    for (auto it = clockwise.crbegin(); it != clockwise.crend(); ++it) {
        const double position = std::clamp((360.0 - it->degrees) / 360.0, 0.0, 1.0);
        stops.append({position, it->color.toQColor()});
    }
    return stops;
}

QGradientStops busyArcConicalStops() {
    // Past 100 degrees the arc stays full gold (the arc itself ends at 100.8);
    // the round cap behind 0 degrees reaches back into the last few degrees,
    // which stay clear so the faded tail does not end in a bright tick.
    return conicalStops({{0, SkyInk::gold.withOpacity(0)},
                         {busyArcGradientEnd, SkyInk::gold},
                         {330, SkyInk::gold},
                         {345, SkyInk::gold.withOpacity(0)}});
}

// Builds a closed outline to be filled, not a stroked line: outer arc clockwise, half-circle cap,
// inner arc back, second cap. Angles start at the right and grow clockwise with y pointing down.
// The sweep must stay short of 360, where both ends coincide and SVG drops the arc.
QString roundCappedArc(QPointF centre, double radius, double width, double startDegrees,
                       double sweepDegrees) {
    using SkyShapes::svgNumber;
    const auto at = [&](double r, double degrees) {
        const double a = degrees * M_PI / 180.0;
        return SkyShapes::svgPoint(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
    };
    // A width above twice the radius would make the inner radius negative: radius 10 with width 30
    // gives -5, held at 0.
    const double half = width / 2, outer = radius + half, inner = std::max(0.0, radius - half);
    const double end = startDegrees + sweepDegrees;
    const QLatin1Char large(sweepDegrees > 180 ? '1' : '0');
    const QString cap = QStringLiteral(" A ") + svgNumber(half) + QLatin1Char(' ') +
                        svgNumber(half) + QStringLiteral(" 0 0 1 ");
    return QStringLiteral("M ") + at(outer, startDegrees) + QStringLiteral(" A ") +
           svgNumber(outer) + QLatin1Char(' ') + svgNumber(outer) + QStringLiteral(" 0 ") + large +
           QStringLiteral(" 1 ") + at(outer, end) + cap + at(inner, end) + QStringLiteral(" A ") +
           svgNumber(inner) + QLatin1Char(' ') + svgNumber(inner) + QStringLiteral(" 0 ") + large +
           QStringLiteral(" 0 ") + at(inner, startDegrees) + cap + at(outer, startDegrees) +
           QStringLiteral(" Z");
}

QString accessibilityLabel(Face face) {
    return face == Face::power ? QCoreApplication::translate("QueltDesign", "Подключение")
                               : QCoreApplication::translate("QueltDesign", "Сканировать QR-код");
}

QString accessibilityValue(Face face, SunSwitchPhase phase) {
    // The scan face has no on or off state to announce, so its value is empty.
    if (face == Face::scan) return {};
    switch (phase) {
        case SunSwitchPhase::off:
            return QCoreApplication::translate("QueltDesign", "выключено");
        case SunSwitchPhase::busy:
            return QCoreApplication::translate("QueltDesign", "подключаю");
        case SunSwitchPhase::on:
            return QCoreApplication::translate("QueltDesign", "подключено");
    }
    return {};
}

}  // namespace quelt::design::SkyOrbButton

namespace quelt::design::ScanFace {

// Moves the light down in the first half of the period and up in the second, between 0.14 and
// 0.86. At an eighth of the period x is 0.25, s is 0.15625 and the position is 0.2525.
Light light(double t, double period) {
    if (!(period > 0) || !std::isfinite(t)) return stillLight;
    double p = std::fmod(t, period) / period;
    // fmod keeps the sign of t, so negative times are shifted up; a tiny negative then rounds to
    // exactly 1, which the next line wraps to 0.
    if (p < 0) p += 1;
    if (p >= 1) p = 0;
    const bool falling = p < 0.5;
    const double x = falling ? 2 * p : 2 * (1 - p);
    // Smoothstep has zero slope at 0 and 1, so the light slows into each turn instead of bouncing.
    const double s = x * x * (3 - 2 * x);
    return {0.14 + 0.72 * s, falling};
}

double power(bool dimmed) {
    return dimmed ? 0.5 : 1.0;
}

double strength(double power) {
    return 0.45 + 0.55 * power;
}

QString viewfinderCorners(const QRectF& r) {
    // Both arms are taken from the width, so a rectangle 100 wide has arms of 27, the first 7 of
    // which are the rounded corner. Below a width of about 26 the arm would be shorter than that
    // corner.
    const double arm = 0.27 * r.width();
    const double c = 7;
    const auto p = SkyShapes::svgPoint;
    const auto bracket = [&](double cornerX, double cornerY, double sx, double sy) {
        // From the vertical arm's end, round the corner, out along the horizontal arm.
        return QStringLiteral("M ") + p(cornerX, cornerY + sy * arm) + QStringLiteral(" L ") +
               p(cornerX, cornerY + sy * c) + QStringLiteral(" Q ") + p(cornerX, cornerY) +
               QLatin1Char(' ') + p(cornerX + sx * c, cornerY) + QStringLiteral(" L ") +
               p(cornerX + sx * arm, cornerY);
    };
    // The signs point each bracket's arms inward from its corner, for example -1, 1 at the top
    // right for left and down.
    return bracket(r.left(), r.top(), 1, 1) + QLatin1Char(' ') +
           bracket(r.right(), r.top(), -1, 1) + QLatin1Char(' ') +
           bracket(r.right(), r.bottom(), -1, -1) + QLatin1Char(' ') +
           bracket(r.left(), r.bottom(), 1, -1);
}

}  // namespace quelt::design::ScanFace
