// Paints one frame of the animated sky into an image: the gradient, the dawn
// glow, the night layer's moon, twinkles and shooting star, the aurora
// curtains (screen blend), the sun bloom (plus-lighter) and the cloud field,
// in that order. The star picture itself is not in the frame: the item shows
// it at the display's full density above it (its pixels are points of light,
// which the screen blend of the curtains would barely change), while the
// frame is painted at one pixel a point, the scene graph stretching it.
//
// What does not move between frames (the gradient, the moon's halo, the sun
// bloom) is kept as a base picture, and the clouds as sprites already
// scaled, mirrored and tinted for the current size and strengths, so a
// settled frame copies the base and places a few pictures.
#pragma once

#include "sky/SkyClock.h"
#include "sky/SkySurface.h"

#include <QImage>
#include <QList>
#include <QSizeF>

#include <optional>

namespace quelt::design {

class SkyRenderer {
public:
    void setSize(QSizeF points);
    QSizeF size() const { return size_; }
    void setSurface(const SkySurface& surface);
    const SkySurface& surface() const { return surface_; }

    // The sky's pictures as they arrive; `at` is the monotonic time of their
    // arrival (they fade in from it).
    void setClouds(const QList<QImage>& sprites, double at);
    void setDawnClouds(const QList<QImage>& sprites);
    void setCurtains(const QList<QImage>& pictures, double at);

    // Whether the animated layers that are built need a new frame at
    // `monotonic` (aurora every 1/20 s, the others every 1/30 s; nothing
    // while paused), or an input changed since the last frame.
    bool due(double monotonic) const;
    // A layer's pictures arrived and are still fading in. The fade is the
    // layer's opacity, not its motion: it runs to the end (at most 30 frames
    // a second) even while the sky is paused, or a still sky would keep its
    // clouds invisible.
    bool fading() const;
    // The opacity the clouds and the curtains were last painted at (0 before
    // their pictures arrive).
    double cloudsShown() const { return cloudsShown_; }
    double curtainsShown() const { return curtainsShown_; }

    // Paints the frame for wall-clock seconds since 2001-01-01 (the night's
    // and the glow's time) and a monotonic time (the sky clocks).
    const QImage& renderFrame(double wallSeconds, double monotonic);
    const QImage& frame() const { return frame_; }
    // Frames painted so far.
    int frames() const { return frames_; }

    // A fade-in over `duration` seconds on the ease-in curve, from `since`.
    static double fadeIn(double now, std::optional<double> since, double duration);

private:
    void ensureBase();
    const QList<QImage>& preparedClouds(const SkySurface::Layers& layers);
    void ensurePreparedCurtains();

    QSizeF size_;
    SkySurface surface_;
    QList<QImage> sprites_;
    QList<QImage> dawnSprites_;
    QList<QImage> curtains_;
    std::optional<double> cloudsSince_;
    std::optional<double> curtainsSince_;
    SkyClock cloudClock_;
    SkyClock auroraClock_;

    QImage base_;
    std::optional<std::pair<SkySurface, QSizeF>> baseKey_;
    QList<QImage> prepared_;
    std::optional<std::tuple<QSizeF, SkyMode, int, int, int>> preparedKey_;
    QList<QImage> preparedCurtains_;
    QSizeF preparedCurtainsSize_;

    QImage frame_;
    int frames_ = 0;
    bool dirty_ = true;
    std::optional<double> lastFrame_;
    std::optional<double> lastAuroraFrame_;
    double cloudsShown_ = 0;
    double curtainsShown_ = 0;
};

}  // namespace quelt::design
