// The wordmark's look at a width for QML (`veskWordmarkLook`).
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>

namespace quelt::design {

// Carries the wordmark's measures, dot centres and colours into QML as one value, read property by
// property. The glows and the letter shadow have a colour and a radius but no opacity of their
// own, so any opacity has to travel in the colour's alpha. A default-constructed look has no dots,
// zero sizes and invalid colours.
struct VeskWordmarkLook {
    Q_GADGET
    QML_VALUE_TYPE(veskWordmarkLook)
    Q_PROPERTY(double width MEMBER width)
    Q_PROPERTY(double height MEMBER height)
    Q_PROPERTY(double strokeWidth MEMBER strokeWidth)
    Q_PROPERTY(double dotDiameter MEMBER dotDiameter)
    Q_PROPERTY(QList<QPointF> dots MEMBER dots)
    Q_PROPERTY(double dotOpacity MEMBER dotOpacity)
    Q_PROPERTY(QColor gold MEMBER gold)
    Q_PROPERTY(QColor innerGlow MEMBER innerGlow)
    Q_PROPERTY(double innerGlowRadius MEMBER innerGlowRadius)
    Q_PROPERTY(QColor outerGlow MEMBER outerGlow)
    Q_PROPERTY(double outerGlowRadius MEMBER outerGlowRadius)
    Q_PROPERTY(QColor letterShadow MEMBER letterShadow)
    Q_PROPERTY(double letterShadowRadius MEMBER letterShadowRadius)
    Q_PROPERTY(double letterShadowY MEMBER letterShadowY)

public:
    double width = 0;
    double height = 0;
    double strokeWidth = 0;
    double dotDiameter = 0;
    QList<QPointF> dots;
    // Applies to the dots as a whole, apart from the alpha of gold.
    double dotOpacity = 1;
    QColor gold;
    QColor innerGlow;
    double innerGlowRadius = 0;
    QColor outerGlow;
    double outerGlowRadius = 0;
    QColor letterShadow;
    double letterShadowRadius = 0;
    double letterShadowY = 0;

    // Takes in the list of dots too, element by element and in order.
    bool operator==(const VeskWordmarkLook&) const = default;
};

}  // namespace quelt::design
