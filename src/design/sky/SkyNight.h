// The night layer: the star picture (faded in once), a moon with its halo (or
// only a broad glow of moonlight), eight twinkling stars and one shooting star
// every 23 seconds. t is seconds since 2001-01-01 00:00 UTC, so every sky
// twinkles in step with the wall clock.
#pragma once

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPointF>
#include <QSizeF>

#include <optional>

namespace quelt::design::SkyNight {

struct Twinkle {
    double x;
    double y;
    double size;
    double phase;
};
inline constexpr Twinkle twinkles[] = {
    {0.14, 0.09, 1.5, 0.0}, {0.71, 0.06, 1.7, 1.3}, {0.33, 0.24, 1.6, 2.1}, {0.92, 0.44, 1.5, 0.7},
    {0.52, 0.14, 1.3, 3.2}, {0.08, 0.38, 1.4, 1.8}, {0.62, 0.33, 1.2, 2.7}, {0.86, 0.18, 1.3, 0.4},
};

// The moon's centre and its halo's radius (82.5 with the disc, 195 without).
struct Moon {
    QPointF centre;
    double haloRadius;
    bool operator==(const Moon&) const = default;
};
Moon moon(QSizeF size, bool showsMoon);

// One twinkle of a frame: centre, intensity k, spike length L, glow radius.
struct TwinkleFrame {
    QPointF centre;
    double intensity;
    double length;
    double glowRadius;
};
TwinkleFrame twinkle(const Twinkle& star, QSizeF size, double t, bool paused);

// The shooting star of a frame, when one is in flight (the first 0.85 s of
// every 23-second period).
struct Meteor {
    QPointF tail;
    QPointF head;
    double fade;
};
std::optional<Meteor> meteor(QSizeF size, double t);

// The star picture's opacity: 1 while paused; otherwise a linear fade over
// 0.8 s from the moment it was stored (1 when that moment is unknown).
double fieldFade(double now, std::optional<double> fieldSince, bool paused);

struct Params {
    bool paused = false;
    bool showsMoon = false;
    double moonlight = 1;
};

// The parts of a frame: the moon under the star picture, the twinkles and the
// shooting star over it. `paintFrame` draws all three with the picture.
void drawMoon(QPainter& painter, QSizeF size, const Params& params);
void drawTwinkles(QPainter& painter, QSizeF size, double t, bool paused);
void drawMeteor(QPainter& painter, QSizeF size, double t);
void paintFrame(QPainter& painter, QSizeF size, double t, const Params& params, const QImage& field,
                double fade);

// "390×844@3.0": the identity of a star-picture load (sizes truncated, the
// scale in its shortest form with at least one decimal).
QString loadIdentity(QSizeF size, double scale);

}  // namespace quelt::design::SkyNight
