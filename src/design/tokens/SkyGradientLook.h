// A sky state's gradient for QML (`skyGradientLook`): three stops, top first.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

// Holds the three stops as flat position and colour pairs, which QML reads as plain properties. It
// is passed by value, so a change to one copy does not reach another.
struct SkyGradientLook {
    Q_GADGET
    QML_VALUE_TYPE(skyGradientLook)
    Q_PROPERTY(double position0 MEMBER position0)
    Q_PROPERTY(QColor color0 MEMBER color0)
    Q_PROPERTY(double position1 MEMBER position1)
    Q_PROPERTY(QColor color1 MEMBER color1)
    Q_PROPERTY(double position2 MEMBER position2)
    Q_PROPERTY(QColor color2 MEMBER color2)

public:
    double position0 = 0;
    QColor color0;
    double position1 = 0;
    QColor color1;
    // An unfilled look has positions 0, 0 and 1 and three invalid colours.
    double position2 = 1;
    QColor color2;

    bool operator==(const SkyGradientLook&) const = default;
};

}  // namespace quelt::design
