/*
 * Writes rounded rectangles as SVG path text. Both public outlines go through roundedRectInto,
 * which caps the radius first and formats coordinates with svgPoint.
 */
#include "shapes/SkyShapes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quelt::design::SkyShapes {

namespace {

void roundedRectInto(QString& path, const QRectF& rect, double radius) {
    const double r = cappedRadius(rect, radius);
    const double l = rect.left(), t = rect.top(), ri = rect.right(), b = rect.bottom();
    const auto p = svgPoint;
    // The flags after the radii mean no rotation, the short arc and a clockwise sweep, matching
    // the order in which the corners are visited.
    const QString arc = QStringLiteral(" A ") + svgNumber(r) + QLatin1Char(' ') + svgNumber(r) +
                        QStringLiteral(" 0 0 1 ");
    path += QStringLiteral("M ") + p(l + r, t);
    path += QStringLiteral(" L ") + p(ri - r, t);
    if (r > 0) path += arc + p(ri, t + r);
    path += QStringLiteral(" L ") + p(ri, b - r);
    if (r > 0) path += arc + p(ri - r, b);
    path += QStringLiteral(" L ") + p(l + r, b);
    if (r > 0) path += arc + p(l, b - r);
    path += QStringLiteral(" L ") + p(l, t + r);
    if (r > 0) path += arc + p(l + r, t);
    path += QStringLiteral(" Z");
}

}  // namespace

QString svgNumber(double value) {
    // Past 2^53 no fraction is left to round (and value * 1e6 could overflow).
    const double rounded = std::abs(value) < 0x1p53 ? std::round(value * 1e6) / 1e6 : value;
    // The shortest text of a double needs at most 24 characters, so the buffer cannot run out.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded == 0 ? 0.0 : rounded);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString svgPoint(double x, double y) {
    return svgNumber(x) + QLatin1Char(' ') + svgNumber(y);
}

double cappedRadius(const QRectF& rect, double radius) {
    // A radius that is not a number draws square corners.
    if (std::isnan(radius)) return 0;
    // The inner max keeps the upper bound at zero or more, as std::clamp requires, even for a
    // rectangle of negative size. A 100 x 40 rectangle with radius 999 gets 20.
    return std::clamp(radius, 0.0, std::max(0.0, std::min(rect.width(), rect.height()) / 2));
}

QString roundedRect(const QRectF& rect, double radius) {
    QString path;
    roundedRectInto(path, rect, radius);
    return path;
}

QString insideBorder(const QRectF& rect, double radius, double width) {
    QString path;
    roundedRectInto(path, rect, radius);
    const QRectF inner = rect.adjusted(width, width, -width, -width);
    // A width that uses up the rectangle leaves no hole, and the whole shape is filled. Otherwise
    // both outlines run clockwise, which is why the fill needs the odd-even rule.
    if (inner.width() > 0 && inner.height() > 0) {
        path += QLatin1Char(' ');
        roundedRectInto(path, inner, std::max(0.0, cappedRadius(rect, radius) - width));
    }
    return path;
}

}  // namespace quelt::design::SkyShapes
