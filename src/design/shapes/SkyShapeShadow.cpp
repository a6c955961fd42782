/*
 * Paints a soft shadow from a cached picture. A setter that changes its value drops the cache, and
 * the next paint calls render, which fills the shape in black inside a margin, blurs the alpha and
 * then tints it. Wide blurs are rendered with fewer pixels than the screen has, and paint
 * stretches the picture over the item.
 */
#include "shapes/SkyShapeShadow.h"

#include "shapes/SkyBlur.h"
#include "shapes/SkyShapes.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>

namespace quelt::design {

SkyShapeShadow::SkyShapeShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

double SkyShapeShadow::reach() const {
    // Rounded up to whole points exactly as render rounds its margin; if the two differed, the
    // shape would sit off its place. A blur of 2.5 reaches 7.5, so 8.
    return std::ceil(SkyBlur::reach(blur_));
}

void SkyShapeShadow::invalidate() {
    // The cache must go before the repaint is requested, since paint renders again only for a null
    // cache or a new ratio.
    cache_ = {};
    emit changed();
    update();
}

void SkyShapeShadow::setShapeWidth(double value) {
    if (value != shapeWidth_) shapeWidth_ = value, invalidate();
}
void SkyShapeShadow::setShapeHeight(double value) {
    if (value != shapeHeight_) shapeHeight_ = value, invalidate();
}
void SkyShapeShadow::setCornerRadius(double value) {
    if (value != cornerRadius_) cornerRadius_ = value, invalidate();
}
void SkyShapeShadow::setEllipse(bool value) {
    if (value != ellipse_) ellipse_ = value, invalidate();
}
void SkyShapeShadow::setBlur(double value) {
    if (value != blur_) blur_ = value, invalidate();
}
void SkyShapeShadow::setColor(const QColor& value) {
    if (value != color_) color_ = value, invalidate();
}

std::vector<float> SkyShapeShadow::gaussianKernel(double sigma) {
    // Written as a negation so that NaN also ends here. The single tap makes blurAlpha leave the
    // image untouched.
    if (!(sigma > 0)) return {1.0f};
    // A sigma of 4 gives 12 taps on each side, 25 in all.
    const int half = int(std::ceil(3 * sigma));
    std::vector<float> kernel(std::size_t(2 * half + 1));
    double sum = 0;
    for (int i = -half; i <= half; ++i) {
        const double weight = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[std::size_t(i + half)] = float(weight);
        sum += weight;
    }
    // Dividing by the sum makes the weights total 1, so areas far inside the shape keep their full
    // alpha.
    for (float& weight : kernel) weight = float(weight / sum);
    return kernel;
}

// A Gaussian splits into a row pass and a column pass, so a pixel costs two runs of taps rather
// than a square of them. The values between the passes stay floats, and rounding happens once at
// the end.
void SkyShapeShadow::blurAlpha(QImage& image, double sigma) {
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int half = int(kernel.size() / 2);
    if (half == 0) return;
    const int w = image.width(), h = image.height();
    std::vector<float> alpha(std::size_t(w) * std::size_t(h)), pass(alpha.size());
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[std::size_t(y) * w + x] = float(qAlpha(line[x]));
    }
    const auto at = [](const std::vector<float>& data, int index) {
        return data[std::size_t(index)];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int k = -half; k <= half; ++k) {
                const int xx = x + k;
                // Samples beyond the edge count as transparent, and the weights are not rescaled
                // for them, so alpha fades towards the border.
                if (xx >= 0 && xx < w) sum += kernel[std::size_t(k + half)] * at(alpha, y * w + xx);
            }
            pass[std::size_t(y) * w + x] = sum;
        }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int k = -half; k <= half; ++k) {
                const int yy = y + k;
                if (yy >= 0 && yy < h) sum += kernel[std::size_t(k + half)] * at(pass, yy * w + x);
            }
            const int a = std::clamp(int(std::lround(sum)), 0, 255);
            // Black has zero in its colour channels, so the pixel is valid premultiplied data at
            // any alpha.
            line[x] = qRgba(0, 0, 0, a);
        }
    }
}

double SkyShapeShadow::pixelScale(double blur, qreal devicePixelRatio) {
    // A soft shadow loses nothing when drawn at a few pixels per deviation and
    // scaled up; the blur then costs the same for a large panel as a small one.
    const double deviation = SkyBlur::deviation(blur);
    // Blur 18 at ratio 2 would be 36 pixels per deviation, above the limit of 4, so the scale
    // becomes 4 / 18, about 0.22 pixels per point. A zero deviation returns here, before the
    // division.
    if (deviation * devicePixelRatio <= maxDeviationPixels) return devicePixelRatio;
    return maxDeviationPixels / deviation;
}

QImage SkyShapeShadow::render(QSizeF shape, double cornerRadius, bool ellipse, double blur,
                              const QColor& color, qreal devicePixelRatio) {
    const double margin = std::ceil(SkyBlur::reach(blur));
    const QSizeF logical(shape.width() + 2 * margin, shape.height() + 2 * margin);
    const double wanted = pixelScale(blur, devicePixelRatio);
    const QSize pixels(int(std::ceil(logical.width() * wanted)),
                       int(std::ceil(logical.height() * wanted)));
    if (pixels.isEmpty()) return {};
    // Whole pixels that cover the box exactly: the picture maps onto the item.
    const double sx = pixels.width() / logical.width(), sy = pixels.height() / logical.height();
    // Rounding up to whole pixels makes the two axes differ slightly. A 300 x 100 shape with blur
    // 18 at ratio 2 has a 408 x 208 box and 91 x 47 pixels, so sx is about 0.223 and sy 0.226; the
    // blur uses their mean.
    const double scale = (sx + sy) / 2;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(sx, sy);
        const QRectF rect(margin, margin, shape.width(), shape.height());
        QPainterPath path;
        if (ellipse)
            path.addEllipse(rect);
        else {
            const double r = SkyShapes::cappedRadius(rect, cornerRadius);
            path.addRoundedRect(rect, r, r);
        }
        painter.fillPath(path, Qt::black);
    }
    blurAlpha(image, SkyBlur::deviation(blur) * scale);
    // Tint: the colour at the blurred coverage, premultiplied.
    const QRgb tint = color.rgba();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(line[x]) * qAlpha(tint) / 255;
            // The tint's channels are not premultiplied, so each is scaled by the final alpha,
            // which also keeps it from exceeding that alpha.
            line[x] = qRgba(qRed(tint) * a / 255, qGreen(tint) * a / 255, qBlue(tint) * a / 255, a);
        }
    }
    image.setDevicePixelRatio(scale);
    return image;
}

void SkyShapeShadow::paint(QPainter* painter) {
    if (color_.alpha() == 0 || shapeWidth_ <= 0 || shapeHeight_ <= 0) return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // A change of the window's pixel ratio passes through no setter, so it is detected here.
    if (cache_.isNull() || cacheRatio_ != ratio) {
        cacheRatio_ = ratio;
        cache_ = render({shapeWidth_, shapeHeight_}, cornerRadius_, ellipse_, blur_, color_, ratio);
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), cache_);
}

}  // namespace quelt::design
