/*
 * Turns a sky state into one finished still. image() looks up the state's gradient, starts the
 * star picture and the cloud sprites as futures, and hands both to paint() in a continuation on
 * the SkyArt pool. paint() stacks the layers from the bottom up: gradient, stars, glow, clouds, so
 * that order decides what covers what. pixelSize() settles beforehand whether there is a picture
 * at all.
 */
#include "sky/SkySnapshot.h"

#include "sky/SkyArt.h"
#include "sky/Starfield.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <variant>

namespace quelt::design::SkySnapshot {

SkyTheme theme(SkyState state) {
    return state == SkyState::day || state == SkyState::overcast ? SkyTheme::light : SkyTheme::dark;
}

QList<SkyColor> colors(SkyState state) {
    return SkyStates::gradient(state, theme(state)).colors;
}

std::optional<QSize> pixelSize(QSizeF points, double scale) {
    const double pw = std::round(scale * points.width());
    const double ph = std::round(scale * points.height());
    // The checks come before the casts, because converting a NaN or an out-of-range double to int
    // is undefined. 390 × 844 points at scale 3 pass and give 1170 × 2532.
    if (!std::isfinite(pw) || !std::isfinite(ph) || !(pw > 0 && ph > 0) ||
        pw > Starfield::maxEdge || ph > Starfield::maxEdge)
        return std::nullopt;
    return QSize(int(pw), int(ph));
}

QImage paint(const SkyGradient& gradient, const QImage& stars, const QList<QImage>& clouds,
             bool glow, QSizeF points, double scale) {
    const auto size = pixelSize(points, scale);
    if (!size) return {};
    QImage picture(*size, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return {};
    picture.fill(Qt::transparent);
    const double pw = size->width();
    const double ph = size->height();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QLinearGradient background(0, 0, 0, ph);
    // Colours and stops are paired by index, so the shorter list sets the count and neither is
    // read past its end. The clamp matters because QGradient ignores positions outside 0 to 1.
    for (qsizetype i = 0; i < std::min(gradient.colors.size(), gradient.stops.size()); ++i)
        background.setColorAt(std::clamp(gradient.stops[i], 0.0, 1.0),
                              gradient.colors[i].toQColor());
    painter.fillRect(QRectF(0, 0, pw, ph), background);
    if (!stars.isNull()) painter.drawImage(QRectF(0, 0, pw, ph), stars);
    if (glow) {
        // Centred on the middle of the bottom edge; at 1170 × 2532 the radius is 0.75 × 2532 =
        // 1899.
        QRadialGradient warm(QPointF(pw / 2, ph), 0.75 * std::max(pw, ph));
        warm.setColorAt(0, QColor::fromRgbF(1.0f, 0.72f, 0.42f, 0.45f));
        warm.setColorAt(1, QColor::fromRgbF(1.0f, 0.72f, 0.42f, 0.0f));
        painter.fillRect(QRectF(0, 0, pw, ph), warm);
    }
    // The sprite indices in the spots are valid only for a full set, so a list of another length
    // draws no clouds. Dawn sprites are held to the length of cloudNames() too.
    if (gradient.clouds > 0 && clouds.size() == SkyArt::cloudNames().size()) {
        for (const Spot& spot : spots) {
            const QImage& sprite = clouds[spot.sprite];
            const double dw = spot.width * pw;
            // Keeps the sprite's proportions: a 400 × 200 sprite drawn 620 wide is 310 high. The
            // lower bound of 1 avoids dividing by the zero width of a null sprite.
            const double dh = sprite.height() * dw / std::max(sprite.width(), 1);
            painter.save();
            painter.setOpacity(spot.alpha * gradient.clouds);
            painter.drawImage(QRectF(spot.x * pw, spot.y * ph, dw, dh), sprite);
            painter.restore();
        }
    }
    painter.end();
    return picture;
}

QFuture<QImage> image(SkyState state, QSizeF points, double scale) {
    const SkyGradient g = SkyStates::gradient(state, theme(state));
    QFuture<QImage> stars =
        g.stars ? Starfield::image(points, scale) : QtFuture::makeReadyFuture(QImage());
    QFuture<QList<QImage>> clouds =
        g.clouds > 0 ? SkyArt::images(state == SkyState::dawn ? SkyArt::dawnCloudNames()
                                                              : SkyArt::cloudNames())
                     : SkyArt::images({});
    const bool glow = state == SkyState::dawn;
    // Both parts arrive through continuations: no pool thread waits for
    // another task.
    return QtFuture::whenAll(stars, clouds)
        .then(&SkyArt::pool(),
              [g, glow, points,
               scale](const QList<std::variant<QFuture<QImage>, QFuture<QList<QImage>>>>& parts) {
                  // The parts come in the order given to whenAll: stars first, then clouds. Both
                  // are finished here, so result() does not block.
                  const QImage starPicture = std::get<QFuture<QImage>>(parts[0]).result();
                  const QList<QImage> sprites = std::get<QFuture<QList<QImage>>>(parts[1]).result();
                  return paint(g, starPicture, sprites, glow, points, scale);
              });
}

}  // namespace quelt::design::SkySnapshot
