#include "StatusGlyph.h"

#include "base/Localized.h"

#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace vesk::StatusGlyph {

namespace {

using Kind = ConnectionModel::PhaseKind;

// At the tray's own small sizes no line is thinner than this many pixels.
constexpr double minimumStroke = 2;

int drawn = 0;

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

double haloOf(int side) {
    return std::max(1.0, std::floor(side / 16.0));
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

QImage drawSquare(int side, const QColor& ink, const QColor& halo) {
    if (side <= 0) return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double inset = halo.alpha() > 0 ? haloOf(side) : 0;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintMark(painter, mark(side, inset), ink, halo, inset);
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
    // Pixels as drawn, no device pixel ratio: trays take the picture in
    // pixels and scale it to their own size, and one marked as a 2×
    // picture is letterboxed at half its size by the desktop's status item
    // protocol. Each size is drawn for itself: a large picture scaled down
    // blurs its lines.
    QIcon picture;
    for (const int side : traySides)
        picture.addPixmap(QPixmap::fromImage(drawSquare(side, tone.ink, tone.halo)));
    made.insert(key, picture);
    ++drawn;
    return picture;
}

int drawings() {
    return drawn;
}

}  // namespace vesk::StatusGlyph
