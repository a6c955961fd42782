// The sky sun's placement and timings for QML (`skySunLook`), made by
// SkySunLookSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

// Holds where the sky's sun stands and how it gets there, filled by SkySunLookSource::update() and
// read by QML as one value. Two ways of rising travel together, and useSpring says which one
// applies, so both sets of numbers are present whichever is chosen.
struct SkySunLook {
    Q_GADGET
    QML_VALUE_TYPE(skySunLook)
    Q_PROPERTY(double side MEMBER side)
    Q_PROPERTY(double ripple MEMBER ripple)
    Q_PROPERTY(double scale MEMBER scale)
    Q_PROPERTY(double y MEMBER y)
    Q_PROPERTY(double opacity MEMBER opacity)
    Q_PROPERTY(bool useSpring MEMBER useSpring)
    Q_PROPERTY(int riseDuration MEMBER riseDuration)
    Q_PROPERTY(int breatheDelay MEMBER breatheDelay)
    Q_PROPERTY(int breatheDuration MEMBER breatheDuration)
    Q_PROPERTY(double riseSpring MEMBER riseSpring)
    Q_PROPERTY(double riseDamping MEMBER riseDamping)
    Q_PROPERTY(double epsilon MEMBER epsilon)

    Q_PROPERTY(bool reduceMotion MEMBER reduceMotion)
    Q_PROPERTY(bool dimmed MEMBER dimmed)
public:
    double side = 0;
    double ripple = 0;
    double scale = 1;
    double y = 0;
    double opacity = 1;
    // True when motion is not reduced: riseSpring, riseDamping and epsilon then describe the rise;
    // when false, riseDuration does.
    bool useSpring = true;
    int riseDuration = 0;
    int breatheDelay = 0;
    int breatheDuration = 0;
    double riseSpring = 0;
    double riseDamping = 0;
    double epsilon = 0;

    // The environment the look was made for.
    bool reduceMotion = false;
    bool dimmed = false;

    // Includes the environment flags, so a change of dimming alone makes a different look.
    bool operator==(const SkySunLook&) const = default;
};

}  // namespace quelt::design
