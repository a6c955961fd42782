// Whether something was painted in a part of a window's picture: the share
// of its pixels that differ from what lies behind them, or that are of a
// kind of colour. For checks such as "the card is drawn" (its pixels differ
// from the panel's background), "the window is not black" or "the card
// shows its warm picture".
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace quelt::test::PaintedPixels {

// The colour behind the pixel at (x, y), in the image's own pixels.
using Background = std::function<QColor(int x, int y)>;

// One colour behind everything (a black window, a flat background).
inline Background flat(QColor color) {
    return [color](int, int) { return color; };
}

// What lies behind a row is the colour of that row at column `x` of the
// same image, a place beside the part that shows the background (a panel
// whose background is a vertical gradient).
inline Background rowAt(const QImage& image, int x) {
    return [&image, x](int, int y) { return image.pixelColor(x, y); };
}

// Whether two colours differ by more than `tolerance` in red, green or blue.
inline bool differs(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) > tolerance || std::abs(a.green() - b.green()) > tolerance ||
           std::abs(a.blue() - b.blue()) > tolerance;
}

// The share (0 to 1) of the pixels of `rect` (in the image's own pixels,
// cut to the image) that differ from their background by more than
// `tolerance`; 0 for an empty part.
inline double shareDiffering(const QImage& image, QRect rect, const Background& background,
                             int tolerance = 16) {
    rect = rect.intersected(image.rect());
    if (rect.isEmpty()) return 0;
    qint64 differing = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (differs(image.pixelColor(x, y), background(x, y), tolerance)) ++differing;
    return double(differing) / (qint64(rect.width()) * rect.height());
}

// The share (0 to 1) of the pixels of `rect` (cut to the image) whose
// colour is of a kind: warm, a picture's red above its blue; the aurora's
// green. 0 for an empty part.
inline double shareWhere(const QImage& image, QRect rect, const std::function<bool(QColor)>& is) {
    rect = rect.intersected(image.rect());
    if (rect.isEmpty()) return 0;
    qint64 matching = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (is(image.pixelColor(x, y))) ++matching;
    return double(matching) / (qint64(rect.width()) * rect.height());
}

// The share (0 to 1) of the pixels of `rect` (cut to the image) that show
// `ink` laid over their background at the ink's own opacity: they differ
// from the background by more than `tolerance` (red, green and blue summed)
// and lie nearer the ink so laid than the background. A stroke of the ink
// counts; a part left black or unpainted does not. 0 for an empty part.
inline double shareInked(const QImage& image, QRect rect, const Background& background, QColor ink,
                         int tolerance = 60) {
    rect = rect.intersected(image.rect());
    if (rect.isEmpty()) return 0;
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    const double alpha = ink.alphaF();
    qint64 inked = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor under = background(x, y);
            const QColor laid =
                QColor::fromRgbF(float(alpha * ink.redF() + (1 - alpha) * under.redF()),
                                 float(alpha * ink.greenF() + (1 - alpha) * under.greenF()),
                                 float(alpha * ink.blueF() + (1 - alpha) * under.blueF()));
            const QColor shown = image.pixelColor(x, y);
            if (distance(shown, under) > tolerance &&
                distance(shown, laid) < distance(shown, under))
                ++inked;
        }
    return double(inked) / (qint64(rect.width()) * rect.height());
}

// A rectangle in an item's scene points as pixels of a picture of its
// window taken at the picture's device pixel ratio.
inline QRect inPixels(const QRectF& points, qreal ratio) {
    return QRectF(points.x() * ratio, points.y() * ratio, points.width() * ratio,
                  points.height() * ratio)
        .toAlignedRect();
}

}  // namespace quelt::test::PaintedPixels
