// The orb's press style for QML (`orbPressLook`): the pressed scale and the
// spring that eases to it.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

struct OrbPressLook {
    Q_GADGET
    QML_VALUE_TYPE(orbPressLook)
    Q_PROPERTY(double pressedScale MEMBER pressedScale)
    Q_PROPERTY(double spring MEMBER spring)
    Q_PROPERTY(double damping MEMBER damping)
    Q_PROPERTY(double mass MEMBER mass)
    Q_PROPERTY(double epsilon MEMBER epsilon)

public:
    double pressedScale = 1;
    double spring = 0;
    double damping = 0;
    double mass = 1;
    double epsilon = 0;

    bool operator==(const OrbPressLook&) const = default;
};

}  // namespace quelt::design
