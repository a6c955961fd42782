#include "StatusGlyph.h"

#include "base/Localized.h"
#include "shapes/VeskLetters.h"

#include <QMap>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace vesk::StatusGlyph {

namespace {

using Kind = ConnectionModel::PhaseKind;

// In design units.
constexpr double strokeWidth = 5.2;
constexpr double dotDiameter = 5.8;
constexpr double dotTop = 1.4;  // the dots' top edge below the box's top
constexpr double padding = 1;   // points above and below the letters
// At the tray's own small sizes no line is thinner than this many pixels,
// and no dot smaller.
constexpr double minimumStroke = 2;
constexpr double minimumDot = 2.6;

int drawn = 0;

}  // namespace

QSizeF frame(double w) {
    return {w, w * designHeight / designWidth + 2 * padding};
}

bool dimmed(Kind phase) {
    return !(phase == Kind::on || phase == Kind::approving || phase == Kind::starting);
}

QString toolTip(Kind phase) {
    if (phase == Kind::on) return quelt::tr("Vesk — подключено");
    // A failed attempt is not a connection the user switched off.
    if (phase == Kind::failed) return quelt::tr("Vesk — не подключилось");
    return quelt::tr("Vesk — связь выключена");
}

QImage draw(double w, double scale, const QColor& ink) {
    const QSizeF size = frame(w);
    const QSize pixels(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)));
    if (!(w > 0) || !(scale > 0) || pixels.isEmpty()) {
        QImage empty(emptySize, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    const double k = w / designWidth;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, padding);
    QPen pen(ink, strokeWidth * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(
        quelt::design::VeskLetters::path(QRectF(0, 0, w, w * designHeight / designWidth)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    for (const QPointF& dot : quelt::design::VeskLetters::dots())
        painter.drawEllipse(
            QRectF((dot.x() - dotDiameter / 2) * k, dotTop * k, dotDiameter * k, dotDiameter * k));
    painter.end();
    ++drawn;
    return image;
}

QImage drawSquare(int side, const QColor& ink) {
    if (side <= 0) return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double k = side / designWidth;
    const double height = side * designHeight / designWidth;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, std::round((side - height) / 2));
    QPen pen(ink, std::max(strokeWidth * k, minimumStroke), Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(quelt::design::VeskLetters::path(QRectF(0, 0, side, height)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    const double dot = std::max(dotDiameter * k, minimumDot);
    for (const QPointF& centre : quelt::design::VeskLetters::dots())
        painter.drawEllipse(QRectF(centre.x() * k - dot / 2, dotTop * k, dot, dot));
    return image;
}

QIcon icon(Look look) {
    static QMap<std::pair<bool, bool>, QIcon> made;
    const std::pair key{look.dimmed, look.darkInk};
    if (const auto it = made.constFind(key); it != made.constEnd()) return *it;
    QColor ink = look.darkInk ? QColor(0, 0, 0) : QColor(255, 255, 255);
    if (look.dimmed) ink.setAlphaF(float(dimmedOpacity));
    // Trays take the picture in pixels and scale it to their own size; one
    // marked as a 2× picture is letterboxed at half its size by the
    // desktop's status item protocol, so the letters came out tiny.
    QImage pixels = draw(width, renderScale, ink);
    pixels.setDevicePixelRatio(1);
    QIcon picture(QPixmap::fromImage(pixels));
    // The tray's usual square sizes drawn for themselves: the wide picture
    // scaled down to them blurred its thin strokes.
    for (const int side : traySides) picture.addPixmap(QPixmap::fromImage(drawSquare(side, ink)));
    made.insert(key, picture);
    return picture;
}

int drawings() {
    return drawn;
}

}  // namespace vesk::StatusGlyph
