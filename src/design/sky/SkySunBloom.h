// The warm sun bloom of the ambient sky, just beyond the top right corner;
// drawn with plus-lighter over what lies below.
#pragma once

#include <QPainter>
#include <QSizeF>

namespace quelt::design::SkySunBloom {

// The bloom's centre (the unit point 1.06, -0.04) and radii (0.95 and 0.3 of
// the width).
QPointF centre(QSizeF size);
void paint(QPainter& painter, QSizeF size);

}  // namespace quelt::design::SkySunBloom
