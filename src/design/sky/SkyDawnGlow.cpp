/*
 * Paints a radial gradient squashed into an ellipse, its radius and peak opacity worked out
 * separately from the drawing.
 */
#include "sky/SkyDawnGlow.h"

#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quelt::design::SkyDawnGlow {

// The radius swings by 0.05 of the width: 1.40 widths at t = 1.5, 1.30 at t = 4.5, and a steady
// 1.35 while paused.
Shape shape(QSizeF size, double t, bool paused, SkyTheme theme) {
    const double pulse = paused ? 0 : 0.05 * std::sin(2 * std::numbers::pi * t / 6);
    return {QPointF(0.5 * size.width(), 0.79 * size.height()), (1.35 + pulse) * size.width(),
            theme == SkyTheme::dark ? 0.7 : 0.96};
}

void paint(QPainter& painter, QSizeF size, double t, double amount, bool paused, SkyTheme theme) {
    // Written as a negated test so that a NaN amount is rejected along with zero and negatives.
    if (!(amount > 0) || size.isEmpty()) return;
    const Shape s = shape(size, t, paused, theme);
    const auto color = [](double r, double g, double b, double a) {
        return QColor::fromRgbF(float(r), float(g), float(b), float(std::clamp(a, 0.0, 1.0)));
    };
    QRadialGradient glow(s.centre, s.radius);
    glow.setColorAt(0, color(1.0, 0.9, 0.68, s.peak));
    glow.setColorAt(0.22, color(1.0, 0.76, 0.52, 0.72 * s.peak));
    glow.setColorAt(0.52, color(0.96, 0.62, 0.55, 0.34 * s.peak));
    glow.setColorAt(1, color(0.8, 0.55, 0.75, 0));
    painter.save();
    painter.setOpacity(painter.opacity() * std::min(amount, 1.0));
    // Scaling about the centre keeps it at 0.79 of the height; a bare scale would pull it towards
    // the top edge.
    painter.translate(s.centre);
    painter.scale(1, 0.78);
    painter.translate(-s.centre);
    // The gradient's last stop is clear, so filling the whole frame draws
    // the circle's inside and nothing beyond it.
    painter.fillRect(painter.transform().inverted().mapRect(QRectF(QPointF(0, 0), size)), glow);
    painter.restore();
}

}  // namespace quelt::design::SkyDawnGlow
