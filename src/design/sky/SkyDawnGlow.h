// The dawn sky's warm glow low in the frame, breathing once every 6 s.
#pragma once

#include "tokens/SkyTheme.h"

#include <QPainter>
#include <QSizeF>

namespace quelt::design::SkyDawnGlow {

struct Shape {
    QPointF centre;
    double radius;  // of the circle before it is squashed to 0.78 of its height
    double peak;    // opacity of the brightest stop
    bool operator==(const Shape&) const = default;
};
Shape shape(QSizeF size, double t, bool paused, SkyTheme theme);

void paint(QPainter& painter, QSizeF size, double t, double amount, bool paused, SkyTheme theme);

}  // namespace quelt::design::SkyDawnGlow
