#include "StatusGlyph.h"

#include "base/Localized.h"
#include "shapes/VeskLetters.h"

#include <QMap>
#include <QPainter>
#include <QPainterPath>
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

// The letters and dots in `box`, ringed by the halo first when there is one.
void paintLetters(QPainter& painter, const QRectF& box, double stroke, double dot, double dotsTop,
                  const QColor& ink, const QColor& halo, double haloGrow) {
    const double k = box.width() / designWidth;
    const QPainterPath letters = quelt::design::VeskLetters::path(box);
    const auto paint = [&](const QColor& colour, double grow) {
        QPen pen(colour, stroke + 2 * grow, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(letters);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        for (const QPointF& centre : quelt::design::VeskLetters::dots())
            painter.drawEllipse(QRectF(box.x() + centre.x() * k - dot / 2 - grow,
                                       box.y() + dotsTop - grow, dot + 2 * grow, dot + 2 * grow));
    };
    // The halo under the ink; the ink is opaque where it lies.
    if (halo.alpha() > 0) paint(halo, haloGrow);
    paint(ink, 0);
}

// The mark's V and dot, ringed by the halo first when there is one.
void paintMark(QPainter& painter, const Mark& m, const QColor& ink, const QColor& halo,
               double haloGrow) {
    QPainterPath v;
    v.moveTo(m.leftTop);
    v.lineTo(m.bottom);
    v.lineTo(m.rightTop);
    const auto paint = [&](const QColor& colour, double grow) {
        painter.setPen(
            QPen(colour, m.stroke + 2 * grow, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(v);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const double r = m.dotDiameter / 2 + grow;
        painter.drawEllipse(m.dotCentre, r, r);
    };
    if (halo.alpha() > 0) paint(halo, haloGrow);
    paint(ink, 0);
}

}  // namespace

Mark mark(int side, double halo) {
    // Lines of about a ninth of the square, never under two pixels, so that
    // a one-pixel halo still rings them boldly enough; the dot half as wide
    // again, so that it reads as a dot, not as a line's end.
    const double inner = side - 2 * halo;
    const double stroke = std::max(minimumStroke, side * 0.11);
    const double dot = std::round(stroke * 1.5 * 2) / 2;
    // As in the wordmark, where the dot stands over the k's arm: the V's
    // right arm ends lower, under the dot, with room for both halos
    // between them, so the V takes the square's whole width.
    const double gap = std::max(2 * halo, side * 0.08);
    const double left = halo + stroke / 2;
    const double right = halo + inner - stroke / 2;
    const QPointF dotCentre(halo + inner - dot / 2, halo + dot / 2);
    const double armTop = halo + stroke / 2;
    const double bottom = halo + inner - stroke / 2;
    return {
        stroke,
        QPointF(left, armTop),
        QPointF((left + right) / 2, bottom),
        QPointF(right - (dot + gap) * (right - left) / 2 / (bottom - armTop), armTop + dot + gap),
        dotCentre,
        dot};
}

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

QImage draw(double w, double scale, const QColor& ink, const QColor& halo) {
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
    // The halo, a point wide, stays inside the frame: the letters give up
    // its width.
    const double inset = halo.alpha() > 0 ? haloWidth : 0;
    const double inner = w - 2 * inset;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, padding);
    paintLetters(painter, QRectF(inset, 0, inner, inner * designHeight / designWidth),
                 strokeWidth * k, dotDiameter * k, dotTop * k, ink, halo, inset);
    painter.end();
    ++drawn;
    return image;
}

QImage drawSquare(int side, const QColor& ink, const QColor& halo) {
    if (side <= 0) return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    double inset = halo.alpha() > 0 ? haloWidth : 0;
    if (side < lettersFromSide) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintMark(painter, mark(side, inset), ink, halo, inset);
        return image;
    }
    // Round the letters the halo grows with the picture, a pixel in 16, so
    // that it still carries the lines where it is what stands out (light
    // ink on a light bar): a pixel round lines four wide is a hairline.
    if (halo.alpha() > 0) inset = std::max(haloWidth, side / 16.0);
    const double inner = side - 2 * inset;
    const double k = inner / designWidth;
    const double height = inner * designHeight / designWidth;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, std::round((side - height) / 2));
    paintLetters(painter, QRectF(inset, 0, inner, height), std::max(strokeWidth * k, minimumStroke),
                 std::max(dotDiameter * k, minimumDot), dotTop * k, ink, halo, inset);
    return image;
}

Tones tones(Look look) {
    // Each pair holds 3:1 and more against a black bar and a #f0f0f0 one:
    // the light ink and the dark halo's blend over the light bar, or the
    // dark ink and the light halo's over the black one. Dimmed, the ink is
    // grey and the halo fainter, still clear of both.
    if (look.darkInk)
        return look.dimmed ? Tones{QColor(0x61, 0x61, 0x61), QColor(255, 255, 255, 150)}
                           : Tones{QColor(0x1a, 0x1a, 0x1a), QColor(255, 255, 255, 220)};
    return look.dimmed ? Tones{QColor(0x9e, 0x9e, 0x9e), QColor(0, 0, 0, 150)}
                       : Tones{QColor(255, 255, 255), QColor(0, 0, 0, 220)};
}

QIcon icon(Look look) {
    static QMap<std::pair<bool, bool>, QIcon> made;
    const std::pair key{look.dimmed, look.darkInk};
    if (const auto it = made.constFind(key); it != made.constEnd()) return *it;
    const Tones tone = tones(look);
    // Trays take the picture in pixels and scale it to their own size; one
    // marked as a 2× picture is letterboxed at half its size by the
    // desktop's status item protocol, so the letters came out tiny.
    QImage pixels = draw(width, renderScale, tone.ink, tone.halo);
    pixels.setDevicePixelRatio(1);
    QIcon picture(QPixmap::fromImage(pixels));
    // The tray's usual square sizes drawn for themselves: the wide picture
    // scaled down to them blurred its thin strokes.
    for (const int side : traySides)
        picture.addPixmap(QPixmap::fromImage(drawSquare(side, tone.ink, tone.halo)));
    made.insert(key, picture);
    return picture;
}

int drawings() {
    return drawn;
}

}  // namespace vesk::StatusGlyph
