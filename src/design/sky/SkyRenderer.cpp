/*
 * Builds a sky frame by copying a cached still picture and drawing the moving layers over it. The
 * setters store new inputs and mark the renderer dirty; a caller asks due() and then calls
 * renderFrame(), which clears the mark and records when it painted. The base, the tinted cloud
 * sprites and the scaled curtains are cached, each rebuilt when its key or its pictures change.
 * Wall time drives the glow and the night, monotonic time the aurora, the clouds and the fades,
 * and due() and fading() read what the last frame left behind.
 */
#include "sky/SkyRenderer.h"

#include "sky/CloudField.h"
#include "sky/CloudTint.h"
#include "sky/SkyAurora.h"
#include "sky/SkyDawnGlow.h"
#include "sky/SkyNight.h"
#include "sky/SkySunBloom.h"
#include "tokens/SkyCurve.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quelt::design {

namespace {

// The platform's ease-in.
constexpr SkyCurve easeIn{0.42, 0, 1, 1};

// Tints are prepared in steps of 1/32 of their strength.
int step(double strength) {
    return int(std::lround(std::clamp(strength, 0.0, 1.0) * 32));
}

QColor color(const SkyRGBA& c) {
    return QColor::fromRgbF(float(std::clamp(c.r, 0.0, 1.0)), float(std::clamp(c.g, 0.0, 1.0)),
                            float(std::clamp(c.b, 0.0, 1.0)), float(std::clamp(c.a, 0.0, 1.0)));
}

// Bounds the images that will be allocated; a NaN side fails the comparisons and is refused too.
bool usable(QSizeF size) {
    return size.width() >= 1 && size.height() >= 1 && size.width() <= 16384 &&
           size.height() <= 16384;
}

}  // namespace

void SkyRenderer::setSize(QSizeF points) {
    if (points == size_) return;
    size_ = points;
    dirty_ = true;
}

void SkyRenderer::setSurface(const SkySurface& surface) {
    if (surface == surface_) return;
    surface_ = surface;
    dirty_ = true;
}

void SkyRenderer::setClouds(const QList<QImage>& sprites, double at) {
    sprites_ = sprites;
    cloudsSince_ = at;
    // The key holds only the number of sprites, so new pictures of the same count would go
    // unnoticed without this reset.
    preparedKey_.reset();
    dirty_ = true;
}

void SkyRenderer::setDawnClouds(const QList<QImage>& sprites) {
    dawnSprites_ = sprites;
    preparedKey_.reset();
    dirty_ = true;
}

void SkyRenderer::setCurtains(const QList<QImage>& pictures, double at) {
    curtains_ = pictures;
    curtainsSince_ = at;
    // The scaled curtains are checked against the frame size alone, so an empty list is what tells
    // ensurePreparedCurtains that the pictures changed.
    preparedCurtains_.clear();
    dirty_ = true;
}

double SkyRenderer::fadeIn(double now, std::optional<double> since, double duration) {
    if (!since) return 0;
    if (!(duration > 0)) return 1;
    const double progress = std::clamp((now - *since) / duration, 0.0, 1.0);
    // Exactly 1 at the end, so a finished fade is over.
    return progress >= 1 ? 1.0 : easeIn.valueAt(progress);
}

// Relies on the opacities stored by renderFrame, so a fade counts as over only once a frame has
// been painted at full strength.
bool SkyRenderer::fading() const {
    const SkySurface::Layers layers = surface_.layers();
    if (!usable(size_)) return false;
    return (layers.clouds && cloudsSince_ && cloudsShown_ < 1) ||
           (layers.aurora && curtainsSince_ && curtainsShown_ < 1);
}

// A changed input comes first, so it is painted at once even while paused. The aurora has its own
// timestamp because it may run alone at the slower rate; when a faster layer is also running, the
// aurora is redrawn with each of those frames.
bool SkyRenderer::due(double monotonic) const {
    if (dirty_ || !lastFrame_) return true;
    if (surface_.paused) return fading() && monotonic - *lastFrame_ >= 1.0 / 30;
    const SkySurface::Layers layers = surface_.layers();
    const bool thirty = layers.dawnGlow || layers.night || layers.clouds;
    if (thirty && monotonic - *lastFrame_ >= 1.0 / 30) return true;
    if (layers.aurora && (!lastAuroraFrame_ || monotonic - *lastAuroraFrame_ >= 1.0 / 20))
        return true;
    return false;
}

void SkyRenderer::ensureBase() {
    SkySurface key = surface_;
    // Pausing does not alter the base, so it is left out of the key and a pause or resume causes
    // no rebuild.
    key.paused = false;
    if (baseKey_ && baseKey_->first == key && baseKey_->second == size_) return;
    baseKey_ = std::pair{key, size_};
    // Rounded up so that a fractional size is fully covered: 390.5 points need 391 pixels.
    const QSize pixels(int(std::ceil(size_.width())), int(std::ceil(size_.height())));
    base_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (base_.isNull()) return;
    base_.fill(Qt::transparent);
    QPainter painter(&base_);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size_.height());
    // QGradient ignores a stop outside 0 to 1, which would lose its colour altogether; clamping
    // keeps it at the edge.
    gradient.setColorAt(std::clamp(surface_.topStop(), 0.0, 1.0), color(surface_.top));
    gradient.setColorAt(std::clamp(surface_.midStop(), 0.0, 1.0), color(surface_.mid));
    gradient.setColorAt(std::clamp(surface_.bottomStop(), 0.0, 1.0), color(surface_.bottom));
    painter.fillRect(QRectF(QPointF(0, 0), size_), gradient);
    const SkySurface::Layers layers = surface_.layers();
    if (layers.night) {
        painter.setOpacity(*layers.night);
        SkyNight::drawMoon(painter, size_, {false, false, layers.moonlight});
        painter.setOpacity(1);
    }
    if (layers.sunBloom && *layers.sunBloom > 0) {
        painter.setOpacity(*layers.sunBloom);
        SkySunBloom::paint(painter, size_);
        painter.setOpacity(1);
    }
}

// Returns one picture per puff, band after band, in the order renderFrame counts them. The warm
// tint also needs a dawn sprite for every day sprite and is left off until the counts match.
const QList<QImage>& SkyRenderer::preparedClouds(const SkySurface::Layers& layers) {
    const bool warm =
        layers.cloudWarm > skyLayerThreshold && dawnSprites_.size() == sprites_.size();
    const bool gray = layers.cloudGray > skyLayerThreshold;
    // Strengths enter the key as steps, so 0.50 and 0.51 both give 16 and share one set; a
    // cross-fade rebuilds the sprites only when a step changes.
    const auto key = std::tuple{size_, surface_.mode, warm ? step(layers.cloudWarm) : 0,
                                gray ? step(layers.cloudGray) : 0, int(sprites_.size())};
    if (preparedKey_ && *preparedKey_ == key) return prepared_;
    preparedKey_ = key;
    prepared_.clear();
    const auto& bands = CloudField::bands();
    const CloudTint::Matrix tint = CloudTint::overcast(std::get<3>(key) / 32.0);
    for (const auto& band : bands) {
        for (const auto& puff : band.puffs) {
            if (!CloudField::shows(puff, surface_.mode) || puff.sprite >= sprites_.size()) {
                // A null picture holds the place of a puff that is not drawn, or the indices of
                // later puffs would shift.
                prepared_.append(QImage());
                continue;
            }
            // The frame's width counts only up to 1100: a puff of size 0.5 in a 1400-point frame
            // is 550 wide before the mode's factor.
            const double w =
                puff.size * std::min(1100.0, size_.width()) * CloudField::sizeFactor(surface_.mode);
            const QSize pixels(std::max(1, int(std::lround(w))),
                               std::max(1, int(std::lround(0.56 * w))));
            QImage sprite(pixels, QImage::Format_ARGB32_Premultiplied);
            sprite.fill(Qt::transparent);
            {
                // This painter has its own block so that it ends before the sprite is mirrored or
                // replaced below.
                QPainter painter(&sprite);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                const QRectF rect(QPointF(0, 0), QSizeF(pixels));
                painter.drawImage(rect, sprites_[puff.sprite]);
                if (warm) {
                    // Source-atop keeps the cloud's own alpha, so the dawn colours land only where
                    // the cloud already is.
                    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
                    painter.setOpacity(std::get<2>(key) / 32.0);
                    painter.drawImage(rect, dawnSprites_[puff.sprite]);
                }
            }
            if (puff.flipped) sprite = sprite.mirrored(true, false);
            if (gray) sprite = CloudTint::applied(sprite, tint);
            prepared_.append(sprite);
        }
    }
    return prepared_;
}

void SkyRenderer::ensurePreparedCurtains() {
    if (curtains_.size() != 2) {
        preparedCurtains_.clear();
        return;
    }
    if (!preparedCurtains_.isEmpty() && preparedCurtainsSize_ == size_) return;
    preparedCurtainsSize_ = size_;
    preparedCurtains_.clear();
    // Only the widths and heights are taken from this placement at time 0; renderFrame asks for
    // the positions again at the current time.
    const auto placed = SkyAurora::curtains(size_, 0);
    for (int i = 0; i < 2 && i < placed.size(); ++i) {
        const QSize pixels(std::max(1, int(std::lround(placed[i].rect.width()))),
                           std::max(1, int(std::lround(placed[i].rect.height()))));
        preparedCurtains_.append(
            curtains_[i]
                .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

const QImage& SkyRenderer::renderFrame(double wallSeconds, double monotonic) {
    dirty_ = false;
    ++frames_;
    if (!usable(size_)) {
        frame_ = QImage();
        lastFrame_ = monotonic;
        return frame_;
    }
    const bool paused = surface_.paused;
    const SkySurface::Layers layers = surface_.layers();
    ensureBase();
    // QImage shares its pixels until written to, so the painter opened on the frame detaches a
    // copy and the cached base stays unchanged.
    frame_ = base_;
    if (frame_.isNull()) return frame_;
    QPainter painter(&frame_);
    painter.setRenderHint(QPainter::Antialiasing);

    if (layers.dawnGlow)
        SkyDawnGlow::paint(painter, size_, wallSeconds, *layers.dawnGlow, paused, surface_.theme);

    if (layers.night) {
        painter.setOpacity(*layers.night);
        SkyNight::drawTwinkles(painter, size_, wallSeconds, paused);
        if (!paused) SkyNight::drawMeteor(painter, size_, wallSeconds);
        painter.setOpacity(1);
    }

    if (layers.aurora) {
        // Called on paused frames too, since that is what makes the clock forget the last running
        // frame.
        const double t = auroraClock_.seconds(monotonic, paused);
        ensurePreparedCurtains();
        // The fade follows monotonic time and not the layer's clock, which stands still while
        // paused and would hold the curtains invisible.
        const double shown = fadeIn(monotonic, curtainsSince_, 1.2);
        curtainsShown_ = shown;
        if (preparedCurtains_.size() == 2 && shown > 0) {
            painter.setCompositionMode(QPainter::CompositionMode_Screen);
            const auto placed = SkyAurora::curtains(size_, t);
            for (int i = 0; i < 2; ++i) {
                painter.setOpacity(*layers.aurora * shown * placed[i].opacity);
                painter.drawImage(QPoint(int(std::lround(placed[i].rect.x())),
                                         int(std::lround(placed[i].rect.y()))),
                                  preparedCurtains_[i]);
            }
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setOpacity(1);
        }
        lastAuroraFrame_ = monotonic;
    }

    if (layers.clouds) {
        const double t = cloudClock_.seconds(monotonic, paused);
        const double shown = fadeIn(monotonic, cloudsSince_, 0.9);
        cloudsShown_ = shown;
        if (sprites_.size() == 5 && shown > 0) {
            const QList<QImage>& prepared = preparedClouds(layers);
            const auto& bands = CloudField::bands();
            for (const auto& placement :
                 CloudField::placements(surface_.mode, size_, t, int(sprites_.size()))) {
                // Turns band and puff into a position in the flat list: with bands of 4 and 3
                // puffs before it, puff 1 of band 2 is 4 + 3 + 1 = 8.
                int index = placement.puff;
                for (int b = 0; b < placement.band; ++b) index += int(bands[b].puffs.size());
                // QList::value gives a null image for an index out of range, so the check below
                // covers that case as well as hidden puffs.
                const QImage& sprite = prepared.value(index);
                if (sprite.isNull()) continue;
                painter.setOpacity(*layers.clouds * shown * placement.opacity);
                painter.drawImage(QPoint(int(std::lround(placement.rect.x())),
                                         int(std::lround(placement.rect.y()))),
                                  sprite);
            }
            painter.setOpacity(1);
        }
    }
    painter.end();
    lastFrame_ = monotonic;
    return frame_;
}

}  // namespace quelt::design
