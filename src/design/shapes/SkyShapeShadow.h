// A drop shadow of a simple shape (rounded rectangle, capsule or circle) with
// a true Gaussian blur, painted once into an image and redrawn only when its
// inputs change. Qt5Compat's DropShadow stops at a kernel radius of 16 pixels;
// the glass, button and disc shadows blur further than that.
//
// The item covers the shape's box grown by the shadow's reach on every side:
// place it at (offsetX - reach, offsetY - reach) of the shape.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>

#include <vector>

namespace quelt::design {

class SkyShapeShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double shapeWidth READ shapeWidth WRITE setShapeWidth NOTIFY changed)
    Q_PROPERTY(double shapeHeight READ shapeHeight WRITE setShapeHeight NOTIFY changed)
    // Corner radius; a radius of half the shorter side or more makes a capsule.
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(bool ellipse READ ellipse WRITE setEllipse NOTIFY changed)
    // The design blur radius: the Gaussian's standard deviation, in points.
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double reach READ reach NOTIFY changed)

public:
    explicit SkyShapeShadow(QQuickItem* parent = nullptr);

    double shapeWidth() const { return shapeWidth_; }
    void setShapeWidth(double value);
    double shapeHeight() const { return shapeHeight_; }
    void setShapeHeight(double value);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double value);
    bool ellipse() const { return ellipse_; }
    void setEllipse(bool value);
    double blur() const { return blur_; }
    void setBlur(double value);
    QColor color() const { return color_; }
    void setColor(const QColor& value);
    double reach() const;

    void paint(QPainter* painter) override;

    // A normalised Gaussian kernel of standard deviation `sigma` (in pixels),
    // 2 * ceil(3 sigma) + 1 taps; a single 1 when sigma is not positive.
    static std::vector<float> gaussianKernel(double sigma);
    // Blurs the alpha channel of an ARGB32-premultiplied image in place.
    static void blurAlpha(QImage& image, double sigma);
    // Pixels per point for a shadow's picture: the device's, or fewer when the
    // blur spans more than a few pixels per deviation.
    static double pixelScale(double blur, qreal devicePixelRatio);
    static constexpr double maxDeviationPixels = 4;
    // The shadow's picture: the shape's alpha, blurred and tinted; its device
    // pixel ratio says how many pixels it has per point.
    static QImage render(QSizeF shape, double cornerRadius, bool ellipse, double blur,
                         const QColor& color, qreal devicePixelRatio);

signals:
    void changed();

private:
    void invalidate();

    double shapeWidth_ = 0;
    double shapeHeight_ = 0;
    double cornerRadius_ = 0;
    bool ellipse_ = false;
    double blur_ = 0;
    QColor color_ = Qt::transparent;
    QImage cache_;
    qreal cacheRatio_ = 0;
};

}  // namespace quelt::design
