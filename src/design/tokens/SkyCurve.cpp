/*
 * Samples the curve through Qt's own spline, so valueAt and an animation given easing() follow the
 * same shape.
 */
#include "tokens/SkyCurve.h"

#include <QPointF>

namespace quelt::design {

QEasingCurve SkyCurve::easing() const {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

double SkyCurve::valueAt(double t) const {
    // Written as a negation so that NaN gives 0 too.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    return easing().valueForProgress(t);
}

}  // namespace quelt::design
