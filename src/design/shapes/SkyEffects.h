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
    // One pass of the blur items' kernel for a design blur radius at a
    // device pixel ratio: its taps on each side, and their spacing in points.
    Q_INVOKABLE int blurTaps(double blurRadius, double devicePixelRatio) const {
        return SkyBlur::kernel(blurRadius, devicePixelRatio).taps;
    }
    Q_INVOKABLE double blurSpacing(double blurRadius, double devicePixelRatio) const {
        return SkyBlur::kernel(blurRadius, devicePixelRatio).spacing;
    }
    Q_INVOKABLE double reach(double blurRadius) const { return SkyBlur::reach(blurRadius); }
};

}  // namespace quelt::design
