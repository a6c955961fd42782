// A timing curve of the design's motion: a cubic Bézier from (0, 0) to (1, 1)
// through two control points, as style sheets write them. Timed changes use
// these named curves so that every "ease out" of the design is one curve.
#pragma once

#include <QEasingCurve>

namespace quelt::design {

struct SkyCurve {
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;

    bool operator==(const SkyCurve&) const = default;

    // The curve for Qt's animations (QML `easing`, QVariantAnimation).
    QEasingCurve easing() const;
    // Progress at `t` (0 to 1) of the time, clamped to 0 and 1 outside it.
    double valueAt(double t) const;
};

namespace SkyCurves {
// The platform's standard curves.
inline constexpr SkyCurve easeOut{0, 0, 0.58, 1};
inline constexpr SkyCurve easeInOut{0.42, 0, 0.58, 1};
}  // namespace SkyCurves

}  // namespace quelt::design
