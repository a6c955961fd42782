/*
 * Draws the night sky's parts from pure functions of frame size and time. The geometry functions
 * work out where the moon, a twinkle or the meteor stands, and the draw functions turn that into
 * gradients, so nothing is remembered between frames and the same time gives the same picture.
 * paintFrame stacks the parts; the fade of the star picture and the key that names a load of it
 * are worked out apart from the drawing.
 */
#include "sky/SkyNight.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace quelt::design::SkyNight {

namespace {

QColor rgb(double r, double g, double b, double a) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(std::clamp(a, 0.0, 1.0)));
}

const QColor moonColor = QColor::fromRgbF(1.0f, 0.965f, 0.86f, 1.0f);

// Keeps the sign of its input, so -0.25 stays -0.25. That does no harm in twinkle, whose cosine
// gives the same value for either sign.
double fractional(double v) {
    return v - std::trunc(v);
}

}  // namespace

// The 70-point floor takes over in frames lower than about 593 points, where 0.118 of the height
// would put the moon too near the top edge.
Moon moon(QSizeF size, bool showsMoon) {
    return {QPointF(0.835 * size.width(), std::max(70.0, 0.118 * size.height())),
            showsMoon ? 82.5 : 195.0};
}

// While paused the angle is fixed at pi, which makes v = 1, so a still sky shows its stars at full
// brightness. A star of size 1.5 then has spikes 25.5 long and a glow radius of about 6.1.
TwinkleFrame twinkle(const Twinkle& star, QSizeF size, double t, bool paused) {
    const double theta =
        paused ? std::numbers::pi : 2 * std::numbers::pi * fractional((star.phase + t) / 4.4);
    const double v = 0.5 - 0.5 * std::cos(theta);
    const double k = 0.3 + 0.7 * v;
    const double L = 17 * star.size * (0.6 + 0.4 * v);
    return {QPointF(star.x * size.width(), star.y * size.height()), k, L, 0.34 * 1.4142 * (L / 2)};
}

// The period number n and the time within it come from t alone. At t = 46.425, n is 2 and local is
// 0.425, so p = 0.5: the head is halfway along its path and the fade is at its peak of 1. The fade
// starts from 0 and returns to it, so the streak neither pops in nor out.
std::optional<Meteor> meteor(QSizeF size, double t) {
    if (!std::isfinite(t)) return std::nullopt;
    const double n = std::floor(t / 23);
    const double local = t - 23 * n;
    if (!(local < 0.85)) return std::nullopt;
    const double p = local / 0.85;
    const auto fract = [](double v) { return v - std::floor(v); };
    // Both hashes depend only on n, so the starting point holds still through one flight and
    // changes with the next period.
    const double h1 = fract(std::sin(12.9898 * n + 78.233) * 43758.5453);
    const double h2 = fract(std::sin(39.3468 * n + 11.135) * 24634.6345);
    const QPointF start((0.15 + 0.55 * h1) * size.width(), (0.06 + 0.22 * h2) * size.height());
    const QPointF direction(0.86, 0.51);
    const double L = 0.42 * size.width();
    const QPointF head = start + direction * L * p;
    return Meteor{head - direction * 0.3 * L, head, std::sin(std::numbers::pi * p)};
}

double fieldFade(double now, std::optional<double> fieldSince, bool paused) {
    if (paused) return 1;
    // An unknown start counts as 1 s elapsed, past the 0.8 s fade, and so gives full opacity.
    const double elapsed = fieldSince ? now - *fieldSince : 1;
    return std::min(std::max(elapsed / 0.8, 0.0), 1.0);
}

void drawMoon(QPainter& painter, QSizeF size, const Params& params) {
    const Moon m = moon(size, params.showsMoon);
    painter.save();
    painter.setPen(Qt::NoPen);
    if (params.moonlight > 0) {
        QRadialGradient halo(m.centre, m.haloRadius);
        halo.setColorAt(0, rgb(1.0, 0.965, 0.86, 0.2 * params.moonlight));
        halo.setColorAt(0.4, rgb(1.0, 0.965, 0.86, 0.07 * params.moonlight));
        halo.setColorAt(1, rgb(1.0, 0.965, 0.86, 0));
        painter.setBrush(halo);
        painter.drawEllipse(m.centre, m.haloRadius, m.haloRadius);
    }
    if (params.showsMoon) {
        // The crescent: the disc less an offset disc, cut as a path so the
        // erasing touches only the moon.
        const double r = 15;
        QPainterPath disc;
        disc.addEllipse(m.centre, r, r);
        QPainterPath bite;
        bite.addEllipse(QPointF(m.centre.x() + 0.46 * r, m.centre.y() - 0.2 * r), 0.86 * r,
                        0.86 * r);
        painter.setBrush(moonColor);
        painter.drawPath(disc.subtracted(bite));
    }
    painter.restore();
}

void drawTwinkles(QPainter& painter, QSizeF size, double t, bool paused) {
    painter.save();
    painter.setPen(Qt::NoPen);
    for (const Twinkle& star : twinkles) {
        const TwinkleFrame f = twinkle(star, size, t, paused);
        const double k = f.intensity;
        const QPointF P = f.centre;
        QRadialGradient glow(P, f.glowRadius);
        glow.setColorAt(0, rgb(1, 1, 1, k));
        glow.setColorAt(2.0 / 17, rgb(1, 1, 1, 0.92 * k));
        glow.setColorAt(5.5 / 17, rgb(0.84, 0.886, 1.0, 0.34 * k));
        glow.setColorAt(11.0 / 17, rgb(0.84, 0.886, 1.0, 0.08 * k));
        glow.setColorAt(1, rgb(0.84, 0.886, 1.0, 0));
        painter.setBrush(glow);
        painter.drawEllipse(P, f.glowRadius, f.glowRadius);
        const double half = f.length / 2;
        const auto spike = [&](QPointF from, QPointF to) {
            QLinearGradient g(from, to);
            g.setColorAt(0, rgb(0.92, 0.95, 1.0, 0));
            g.setColorAt(0.36, rgb(0.92, 0.95, 1.0, 0.14 * k));
            g.setColorAt(0.5, rgb(0.96, 0.97, 1.0, 0.95 * k));
            g.setColorAt(0.64, rgb(0.92, 0.95, 1.0, 0.14 * k));
            g.setColorAt(1, rgb(0.92, 0.95, 1.0, 0));
            return g;
        };
        // The gradient's ends must match the bar's ends: the bright stop at 0.5 then falls on the
        // star's centre and both tips are clear.
        painter.fillRect(QRectF(P.x() - half, P.y() - 0.7, f.length, 1.4),
                         spike(QPointF(P.x() - half, P.y()), QPointF(P.x() + half, P.y())));
        painter.fillRect(QRectF(P.x() - 0.7, P.y() - half, 1.4, f.length),
                         spike(QPointF(P.x(), P.y() - half), QPointF(P.x(), P.y() + half)));
    }
    painter.restore();
}

void drawMeteor(QPainter& painter, QSizeF size, double t) {
    const auto m = meteor(size, t);
    if (!m) return;
    QLinearGradient g(m->tail, m->head);
    g.setColorAt(0, rgb(0.67, 0.78, 1.0, 0));
    g.setColorAt(0.55, rgb(0.78, 0.87, 1.0, 0.3 * m->fade));
    g.setColorAt(1, rgb(1, 1, 1, 0.95 * m->fade));
    QPen pen(QBrush(g), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.setPen(pen);
    painter.drawLine(m->tail, m->head);
    painter.restore();
}

// The picture's fade multiplies the opacity already set on the painter, so a caller's layer
// strength still applies. A null picture is skipped and the other parts are drawn without it.
void paintFrame(QPainter& painter, QSizeF size, double t, const Params& params, const QImage& field,
                double fade) {
    drawMoon(painter, size, params);
    if (!field.isNull() && fade > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * fade);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), size), field);
        painter.restore();
    }
    drawTwinkles(painter, size, t, params.paused);
    if (!params.paused) drawMeteor(painter, size, t);
}

QString loadIdentity(QSizeF size, double scale) {
    const auto truncated = [](double v) {
        return std::isfinite(v) && std::abs(v) < 1e15 ? QString::number(qint64(std::trunc(v)))
                                                      : QStringLiteral("0");
    };
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, scale);
    QString scaleText =
        error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QStringLiteral("0.0");
    // The test for 'n' leaves "inf" and "nan" without a decimal suffix.
    if (!scaleText.contains(QLatin1Char('.')) && !scaleText.contains(QLatin1Char('e')) &&
        !scaleText.contains(QLatin1Char('n')))
        scaleText += QStringLiteral(".0");
    return truncated(size.width()) + QChar(0x00D7) + truncated(size.height()) + QLatin1Char('@') +
           scaleText;
}

}  // namespace quelt::design::SkyNight
