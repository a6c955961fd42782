// The backdrop behind a landscape poster picture: the picture filling the
// poster, blurred by max(4, 0.12 x width) (its edges fading out), enlarged
// 1.25 times about its centre and 1.1 times as saturated. Painted once per
// picture and size, off the GUI thread, and kept in a small shared cache.
//
// The picture is read from `source` (a local file or a resource); a picture
// from elsewhere draws no backdrop.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>

namespace quelt::design {

class PosterBackdrop : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // The painted backdrop is there (tests and screenshots wait for it).
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    explicit PosterBackdrop(QQuickItem* parent = nullptr);

    QUrl source() const { return source_; }
    void setSource(const QUrl& source);
    bool ready() const { return !picture_.isNull(); }

    void paint(QPainter* painter) override;

    // The backdrop of `picture` for a poster of `size` points, drawn with
    // `pixelsPerPoint` pixels per point (fewer when the blur is wide: a
    // blurred picture loses nothing when scaled up).
    static QImage render(const QImage& picture, QSizeF size, qreal pixelsPerPoint);
    // Raises the saturation of premultiplied pixels by `factor` about their
    // luminance (Rec. 709 weights), clamped to the channel range.
    static void saturate(QImage& image, double factor);
    // Blurs every channel of a premultiplied image with a Gaussian of
    // `sigma` pixels; pixels outside count as clear.
    static void blur(QImage& image, double sigma);
    // Where a `source` picture is read from: a local path, or empty.
    static QString localPath(const QUrl& source);

signals:
    void sourceChanged();
    void readyChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void request();

    QUrl source_;
    QImage picture_;
    QString shownKey_;
    quint64 generation_ = 0;
};

}  // namespace quelt::design
