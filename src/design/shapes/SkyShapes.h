// Outline geometry for QML Shapes, as SVG path data: rounded rectangles,
// capsules and rings drawn inside an edge.
#pragma once

#include <QRectF>
#include <QString>

namespace quelt::design::SkyShapes {

// A rounded rectangle; the radius is capped at half the shorter side, so a
// huge radius gives a capsule and 0 a plain rectangle.
QString roundedRect(const QRectF& rect, double radius);
// A band `width` wide lying wholly inside the rounded rectangle's edge (fill it
// with the odd-even rule): a stroke of `width` inset by half of it.
QString insideBorder(const QRectF& rect, double radius, double width);
// The radius actually drawn for a rectangle.
double cappedRadius(const QRectF& rect, double radius);

// A number of path data: the shortest C-locale text, rounded to a millionth
// of a point so it stays short and stable ("-0" is written "0").
QString svgNumber(double value);
// A point of path data: "x y".
QString svgPoint(double x, double y);

}  // namespace quelt::design::SkyShapes
