#include "LastGameBackdrop.h"

#include <QtQml/qqml.h>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickImageProvider>

namespace vesk {

namespace {

QColor ink(int r, int g, int b, double alpha = 1) {
    QColor c(r, g, b);
    c.setAlphaF(float(alpha));
    return c;
}

// The card's own colours: the gradient from the top-leading to the
// bottom-trailing corner, and the night ink of both scrims.
const QColor topLeading = ink(28, 45, 92);
const QColor bottomTrailing = ink(11, 21, 52);

void paintCard(QPainter& p, QSizeF size, const QImage& art, qreal radius) {
    const QRectF box(QPointF(0, 0), size);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    QLinearGradient sky(box.topLeft(), box.bottomRight());
    sky.setColorAt(0, topLeading);
    sky.setColorAt(1, bottomTrailing);
    p.fillPath(shape, sky);
    // Everything else keeps the corners' soft edge of the shape below.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    if (!art.isNull()) p.drawImage(LastGameBackdrop::cropped(art.size(), box), art);
    QLinearGradient across(box.topLeft(), box.topRight());
    across.setColorAt(0, ink(4, 9, 28, 0.66));
    across.setColorAt(0.5, ink(4, 9, 28, 0.18));
    across.setColorAt(1, ink(4, 9, 28, 0));
    p.fillRect(box, across);
    const QRectF low(0, size.height() * 0.45, size.width(), size.height() * 0.55);
    QLinearGradient down(low.topLeft(), low.bottomLeft());
    down.setColorAt(0, ink(4, 9, 28, 0));
    down.setColorAt(1, ink(4, 9, 28, 0.55));
    p.fillRect(low, down);
}

}  // namespace

LastGameBackdrop::LastGameBackdrop(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setFillColor(Qt::transparent);
    setAntialiasing(true);
    setOpaquePainting(false);
}

void LastGameBackdrop::setArt(const QUrl& art) {
    if (art == art_) return;
    art_ = art;
    load();
    emit artChanged();
    update();
}

void LastGameBackdrop::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, radius_)) return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

void LastGameBackdrop::load() {
    image_ = QImage();
    if (art_.isEmpty()) return;
    if (art_.scheme() == u"image") {
        // The card's pictures come from an image provider of the engine.
        QQmlEngine* engine = qmlEngine(this);
        auto* provider =
            engine ? dynamic_cast<QQuickImageProvider*>(engine->imageProvider(art_.host()))
                   : nullptr;
        if (!provider || provider->imageType() != QQmlImageProviderBase::Image) return;
        QString id = art_.path().mid(1);
        if (art_.hasQuery()) id += u'?' + art_.query();
        QSize size;
        image_ = provider->requestImage(id, &size, QSize());
    } else if (art_.isLocalFile()) {
        image_.load(art_.toLocalFile());
    } else if (art_.scheme() == u"qrc") {
        image_.load(u':' + art_.path());
    }
}

void LastGameBackdrop::paint(QPainter* painter) {
    // The painter's device holds the item at its device pixel ratio.
    painter->save();
    paintCard(*painter, size(), image_, radius_);
    painter->restore();
}

QImage LastGameBackdrop::render(QSizeF size, qreal scale, const QImage& art, qreal radius) {
    QImage out((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    QPainter p(&out);
    paintCard(p, size, art, radius);
    return out;
}

QRectF LastGameBackdrop::cropped(QSizeF picture, const QRectF& box) {
    if (picture.isEmpty() || box.isEmpty()) return box;
    const qreal scale = std::max(box.width() / picture.width(), box.height() / picture.height());
    QRectF where(QPointF(0, 0), picture * scale);
    where.moveCenter(box.center());
    return where;
}

}  // namespace vesk
