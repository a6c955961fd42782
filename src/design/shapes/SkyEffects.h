// Drawing helpers for QML, as the singleton `SkyEffects`.
#pragma once

#include "shapes/SkyBlur.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design {

class SkyEffects : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // DropShadow.radius and DropShadow.samples for a design blur radius.
    Q_INVOKABLE double shadowRadius(double blurRadius) const {
        return SkyBlur::dropShadow(blurRadius).radius;
    }
    Q_INVOKABLE int shadowSamples(double blurRadius) const {
        return SkyBlur::dropShadow(blurRadius).samples;
    }
    Q_INVOKABLE double reach(double blurRadius) const { return SkyBlur::reach(blurRadius); }
};

}  // namespace quelt::design
