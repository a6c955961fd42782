/*
 * Adds light to the sky with two concentric radial gradients, a wide warm halo and a smaller white
 * core, whose shared centre lies outside the frame.
 */
#include "sky/SkySunBloom.h"

#include <QRadialGradient>

namespace quelt::design::SkySunBloom {

QPointF centre(QSizeF size) {
    return {1.06 * size.width(), -0.04 * size.height()};
}

void paint(QPainter& painter, QSizeF size) {
    const double w = size.width();
    // Written as a negation so that a NaN width is refused as well.
    if (!(w > 0)) return;
    // For 400 × 800 this is (424, -32).
    const QPointF c = centre(size);
    const QRectF frame(QPointF(0, 0), size);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    QRadialGradient halo(c, 0.95 * w);
    halo.setColorAt(0, QColor::fromRgbF(1.0f, 0.95f, 0.78f, 0.42f));
    halo.setColorAt(0.5, QColor::fromRgbF(1.0f, 0.9f, 0.62f, 0.13f));
    halo.setColorAt(1, QColor::fromRgbF(1.0f, 0.9f, 0.62f, 0.0f));
    painter.fillRect(frame, halo);
    QRadialGradient core(c, 0.3 * w);
    core.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.4f));
    core.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.fillRect(frame, core);
    painter.restore();
}

}  // namespace quelt::design::SkySunBloom
