/*
 * Paints a blurred backdrop for a poster without holding up the GUI thread. A new source, size,
 * scene or pixel ratio leads to request(), which clears the picture, keeps it, takes one from the
 * shared cache or starts a render on the thread pool. The worker caches its result and queues it
 * back to the application's thread, where the item's state is changed. `generation_` tells the
 * newest request from older ones, and `shownKey_` names the picture in place.
 */
#include "cards/PosterBackdrop.h"

#include "cards/PosterView.h"
#include "shapes/SkyShapeShadow.h"

#include <QCache>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace quelt::design {

namespace {

// Painted backdrops by picture and size: a page of posters scrolled back and
// forth paints each one once.
QMutex cacheLock;
// Holds up to 32 pictures, since each insert costs 1 whatever the picture's size. Hold `cacheLock`
// for every use, lookups included: QCache::object() also updates the order of recent use.
QCache<QString, QImage>& cache() {
    static QCache<QString, QImage> images(32);
    return images;
}

// Includes all that render() depends on, for example "/a.png|120x180@2".
QString keyOf(const QString& path, QSizeF size, qreal ratio) {
    return QStringLiteral("%1|%2x%3@%4").arg(path).arg(size.width()).arg(size.height()).arg(ratio);
}

}  // namespace

PosterBackdrop::PosterBackdrop(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void PosterBackdrop::setSource(const QUrl& source) {
    if (source == source_) return;
    source_ = source;
    emit sourceChanged();
    request();
}

void PosterBackdrop::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the picture, as position plays no part in it.
    if (newGeometry.size() != oldGeometry.size()) request();
}

void PosterBackdrop::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    // Entering a window can change the pixel ratio, because request() assumes 1 without a window.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) request();
}

QString PosterBackdrop::localPath(const QUrl& source) {
    if (source.isLocalFile()) return source.toLocalFile();
    // Turns "qrc:/a/b.png" into ":/a/b.png", the form QImageReader opens.
    if (source.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + source.path();
    return {};
}

void PosterBackdrop::request() {
    const QString path = localPath(source_);
    const QSizeF size(width(), height());
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Raised before any early return, so each request outdates the renders still running. If the
    // source goes from A to B and back to A before B is done, the key check below returns at once
    // and B's late result is still dropped.
    const quint64 generation = ++generation_;
    const bool wasReady = ready();
    if (path.isEmpty() || size.isEmpty()) {
        picture_ = {};
        shownKey_.clear();
        if (wasReady) emit readyChanged();
        update();
        return;
    }
    const QString key = keyOf(path, size, ratio);
    if (key == shownKey_) return;
    {
        QMutexLocker lock(&cacheLock);
        if (const QImage* cached = cache().object(key)) {
            picture_ = *cached;
            shownKey_ = key;
            if (!wasReady) emit readyChanged();
            update();
            return;
        }
    }
    // Reading and blurring a picture takes long: done on the pool, handed back queued.
    QPointer<PosterBackdrop> self(this);
    // The lambda takes copies of its inputs and does not touch the item from the pool thread.
    // Meanwhile the old picture stays, and paint() stretches it to the current size.
    QThreadPool::globalInstance()->start([self, path, size, ratio, key, generation] {
        QImageReader reader(path);
        // Applies the orientation stored in the file, which the reader ignores by default.
        reader.setAutoTransform(true);
        const QImage painted = render(reader.read(), size, ratio);
        {
            QMutexLocker lock(&cacheLock);
            // The cache owns the new QImage; copying one shares its pixels. It is stored before
            // the generation check, so an outdated render can still serve a later request.
            cache().insert(key, new QImage(painted));
        }
        // Sent to the application object because the item may be destroyed before the call runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, painted, key, generation] {
                // Drops the result when the item is gone or has made a newer request.
                if (!self || self->generation_ != generation) return;
                const bool wasReady = self->ready();
                self->picture_ = painted;
                self->shownKey_ = key;
                if (wasReady != self->ready()) emit self->readyChanged();
                self->update();
            },
            Qt::QueuedConnection);
    });
}

void PosterBackdrop::paint(QPainter* painter) {
    if (picture_.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), picture_);
}

QImage PosterBackdrop::render(const QImage& picture, QSizeF size, qreal pixelsPerPoint) {
    if (picture.isNull() || size.isEmpty()) return {};
    const double radius = PosterView::backdropBlur(size.width());
    // Whole pixels across the poster's width and one scale for both axes, so
    // the picture stretched onto the poster keeps its proportions (rounding
    // each axis up on its own stretched it unevenly, by up to a pixel).
    const int across = std::max(
        1, int(std::ceil(size.width() * SkyShapeShadow::pixelScale(radius, pixelsPerPoint))));
    // Pixels per point after rounding the width. If 120 x 180 points get 60 pixels across, the
    // scale is 0.5 and the height 90.
    const double scale = across / size.width();
    const QSize pixels(across, std::max(1, int(std::lround(size.height() * scale))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The picture scaled to fill the poster (overflow cropped).
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The larger ratio covers both axes. A 1600 x 900 picture on 60 x 90 pixels has ratios
        // 0.0375 and 0.1, so it is drawn 160 x 90 from x = -50.
        const double fill = std::max(pixels.width() / double(picture.width()),
                                     pixels.height() / double(picture.height()));
        const QSizeF drawn(picture.width() * fill, picture.height() * fill);
        painter.drawImage(QRectF(QPointF((pixels.width() - drawn.width()) / 2,
                                         (pixels.height() - drawn.height()) / 2),
                                 drawn),
                          picture);
    }
    // The radius is in points and blur() wants pixels. The painter above has ended with its scope
    // before the pixels are changed directly.
    blur(image, radius * scale);
    saturate(image, PosterView::backdropSaturation);
    // Enlarged about the centre: the faded edges move out of the frame.
    QImage enlarged(pixels, QImage::Format_ARGB32_Premultiplied);
    enlarged.fill(Qt::transparent);
    {
        QPainter painter(&enlarged);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // At 1.25, 60 x 90 pixels are drawn as 75 x 112.5 from (-7.5, -11.25).
        const QSizeF drawn(pixels.width() * PosterView::backdropScale,
                           pixels.height() * PosterView::backdropScale);
        painter.drawImage(QRectF(QPointF((pixels.width() - drawn.width()) / 2,
                                         (pixels.height() - drawn.height()) / 2),
                                 drawn),
                          image);
    }
    // Set last, because a painter on an image with a pixel ratio counts in points while the
    // drawing above counts in pixels.
    enlarged.setDevicePixelRatio(scale);
    return enlarged;
}

// Reads pixels as QRgb, so the image must have a 32-bit format. A Gaussian can be split into a
// horizontal and a vertical pass, which costs two short sums per pixel in place of a full square.
void PosterBackdrop::blur(QImage& image, double sigma) {
    const std::vector<float> kernel = SkyShapeShadow::gaussianKernel(sigma);
    const int half = int(kernel.size() / 2);
    // A kernel of one weight or none leaves the image as it is. The passes read 2 * half + 1
    // weights, so the kernel's length must be odd.
    if (half == 0 || image.isNull()) return;
    const int w = image.width(), h = image.height();
    // Four float channels per pixel, blurred across then down.
    std::vector<float> source(std::size_t(w) * std::size_t(h) * 4), pass(source.size());
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            float* px = &source[(std::size_t(y) * w + x) * 4];
            px[0] = float(qRed(line[x]));
            px[1] = float(qGreen(line[x]));
            px[2] = float(qBlue(line[x]));
            px[3] = float(qAlpha(line[x]));
        }
    }
    const auto run = [&](const std::vector<float>& from, std::vector<float>& to, bool across) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float sum[4] = {0, 0, 0, 0};
                for (int k = -half; k <= half; ++k) {
                    const int xx = across ? x + k : x;
                    const int yy = across ? y : y + k;
                    // Skipped weights are not made up for by scaling the sum, so colour and alpha
                    // both fall off towards the borders.
                    if (xx < 0 || xx >= w || yy < 0 || yy >= h) continue;
                    const float weight = kernel[std::size_t(k + half)];
                    const float* px = &from[(std::size_t(yy) * w + xx) * 4];
                    for (int c = 0; c < 4; ++c) sum[c] += weight * px[c];
                }
                std::copy(sum, sum + 4, &to[(std::size_t(y) * w + x) * 4]);
            }
    };
    // The second pass writes back into `source`, which the final loop reads. Floats keep fractions
    // between the passes, so rounding happens once.
    run(source, pass, true);
    run(pass, source, false);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float* px = &source[(std::size_t(y) * w + x) * 4];
            const auto channel = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
            const int a = channel(px[3]);
            // Premultiplied: no colour channel above the alpha.
            line[x] = qRgba(std::min(channel(px[0]), a), std::min(channel(px[1]), a),
                            std::min(channel(px[2]), a), a);
        }
    }
}

void PosterBackdrop::saturate(QImage& image, double factor) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const int a = qAlpha(px);
            // Colours and luma carry the same alpha factor, so the pixel need not be
            // unpremultiplied. For opaque (200, 100, 100) luma is 121.26, and a factor of 1.1
            // gives (208, 98, 98).
            const double luma = 0.2126 * qRed(px) + 0.7152 * qGreen(px) + 0.0722 * qBlue(px);
            const auto push = [&](int c) {
                // The upper bound is the alpha, not 255, to keep the pixel validly premultiplied.
                return std::clamp(int(std::lround(luma + (c - luma) * factor)), 0, a);
            };
            line[x] = qRgba(push(qRed(px)), push(qGreen(px)), push(qBlue(px)), a);
        }
    }
}

}  // namespace quelt::design
