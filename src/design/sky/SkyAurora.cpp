/*
 * Places and draws the two aurora curtains as a function of size and time. Each curtain takes its
 * sway and its pulse from pingPong with its own periods, so the two drift apart instead of moving
 * together.
 */
#include "sky/SkyAurora.h"

#include <algorithm>
#include <cmath>

namespace quelt::design::SkyAurora {

namespace {

double smooth(double v) {
    return v * v * (3 - 2 * v);
}

}  // namespace

// A triangle wave: 0.25 gives 0.25 and 1.25 gives 0.75. Flooring keeps it continuous below zero,
// where -0.25 gives 0.25.
double pingPong(double u) {
    if (!std::isfinite(u)) return 0;
    const double whole = std::floor(u);
    const double f = u - whole;
    return std::fmod(whole, 2.0) == 0 ? f : 1 - f;
}

QList<Curtain> curtains(QSizeF size, double t) {
    const double W = size.width();
    const double H = size.height();
    if (!(W > 0)) return {};
    const double h = std::min(0.62 * H, 0.95 * W);
    const double base = 1.9 * W;
    const double dw = std::max(base, 2 * h);
    const double dh = dw / 2;
    const double x0 = -0.45 * W - (dw - base) / 2;
    // The height beyond h is split, 62 % of it going above the top: for 1000 × 600, h is 372, dh
    // is 950 and y is about -370.
    const double y = -0.02 * H - (dh - h) * 0.62;
    QList<Curtain> out;
    for (int i = 0; i < 2; ++i) {
        const double sway = i == 0 ? pingPong(t / 84) : 1 - pingPong(t / 118);
        const double pulse = i == 0 ? pingPong(t / 13) : pingPong(t / 17);
        const double opacity = i == 0 ? 0.76 + 0.24 * smooth(pulse) : 0.5 + 0.35 * smooth(pulse);
        // Sways by at most 3 % of base to either side.
        const double x = x0 + (0.06 * smooth(sway) - 0.03) * base;
        out.append({QRectF(x, y, dw, dh), opacity});
    }
    return out;
}

void paint(QPainter& painter, QSizeF size, double t, const QList<QImage>& pictures) {
    if (pictures.size() != 2) return;
    const QList<Curtain> placed = curtains(size, t);
    for (int i = 0; i < placed.size(); ++i) {
        painter.save();
        // Multiplied, not replaced, so an opacity set by the caller still counts.
        painter.setOpacity(painter.opacity() * placed[i].opacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(placed[i].rect, pictures[i]);
        painter.restore();
    }
}

}  // namespace quelt::design::SkyAurora
