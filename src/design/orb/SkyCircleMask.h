// A containment mask for an item: only the circle inscribed in a square of
// `side` points (at the item's origin) takes clicks.
#pragma once

#include "orb/SkyOrbButton.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointF>

namespace quelt::design {

class SkyCircleMask : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double side MEMBER side_ NOTIFY sideChanged)

public:
    using QObject::QObject;
    Q_INVOKABLE bool contains(const QPointF& point) const {
        return SkyOrbButton::hits(point, side_);
    }

signals:
    void sideChanged();

private:
    double side_ = SkyOrbButton::frame;
};

}  // namespace quelt::design
