// The aurora's two curtain pictures, swaying and pulsing slowly; drawn with
// the screen blend over the sky below.
#pragma once

#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QSizeF>

namespace quelt::design::SkyAurora {

struct Curtain {
    QRectF rect;
    double opacity;
    bool operator==(const Curtain&) const = default;
};

// Rises 0 → 1 over one period and falls back over the next.
double pingPong(double u);

// Where the two curtains lie at sky time t; nothing for a zero width.
QList<Curtain> curtains(QSizeF size, double t);

// Draws the curtains (exactly two pictures, else nothing) in the painter's
// current blend mode.
void paint(QPainter& painter, QSizeF size, double t, const QList<QImage>& pictures);

}  // namespace quelt::design::SkyAurora
