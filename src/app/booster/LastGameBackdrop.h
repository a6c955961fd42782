// The last-game card's picture under its texts: the card's gradient, the
// game's artwork filling the card, and the two scrims that keep the texts
// readable, inside the card's rounded corners. Painted once into one image
// whenever the artwork or the size changes; an open panel that shows the
// card then draws nothing again while nothing changes (a mask effect over
// live layers had the scene graph render the card on every frame).
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>

namespace vesk {

class LastGameBackdrop : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl art READ art WRITE setArt NOTIFY artChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // Whether the artwork could be read (an empty layer shows the gradient).
    Q_PROPERTY(bool hasArt READ hasArt NOTIFY artChanged)

public:
    explicit LastGameBackdrop(QQuickItem* parent = nullptr);

    QUrl art() const { return art_; }
    void setArt(const QUrl& art);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    bool hasArt() const { return !image_.isNull(); }

    void paint(QPainter* painter) override;

    // The whole picture for a card of `size` (logical) drawn at `scale`
    // device pixels per point; a null `art` leaves the gradient.
    static QImage render(QSizeF size, qreal scale, const QImage& art, qreal radius);
    // Where the artwork goes so that it fills `box` keeping its aspect
    // ratio, centred, the overflow cut off.
    static QRectF cropped(QSizeF picture, const QRectF& box);

signals:
    void artChanged();
    void radiusChanged();

private:
    void load();

    QUrl art_;
    qreal radius_ = 16;
    QImage image_;
};

}  // namespace vesk
