// The status line's look for QML (`skyStatusLineLook`), made by
// SkyStatusLineLookSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QEasingCurve>
#include <QObject>

namespace quelt::design {

// A flat copy of everything the status line draws and animates with, so QML reads it as one value.
// The spring and the ease fields are filled side by side; useSpring tells which set applies.
struct SkyStatusLineLook {
    // The macro leaves the access private, hence the public: before the members.
    Q_GADGET
    QML_VALUE_TYPE(skyStatusLineLook)
    Q_PROPERTY(double height MEMBER height)
    Q_PROPERTY(double spacing MEMBER spacing)
    Q_PROPERTY(double wordSize MEMBER wordSize)
    Q_PROPERTY(double wordTracking MEMBER wordTracking)
    Q_PROPERTY(int wordLines MEMBER wordLines)
    Q_PROPERTY(double wordMinimumScale MEMBER wordMinimumScale)
    Q_PROPERTY(double wordShift MEMBER wordShift)
    Q_PROPERTY(double clockSize MEMBER clockSize)
    Q_PROPERTY(QColor shadow0 MEMBER shadow0)
    Q_PROPERTY(double shadow0Radius MEMBER shadow0Radius)
    Q_PROPERTY(double shadow0Y MEMBER shadow0Y)
    Q_PROPERTY(QColor shadow1 MEMBER shadow1)
    Q_PROPERTY(double shadow1Radius MEMBER shadow1Radius)
    Q_PROPERTY(double shadow1Y MEMBER shadow1Y)
    Q_PROPERTY(bool useSpring MEMBER useSpring)
    Q_PROPERTY(QEasingCurve curve MEMBER curve)
    Q_PROPERTY(int easeDuration MEMBER easeDuration)
    Q_PROPERTY(int transitionDuration MEMBER transitionDuration)
    Q_PROPERTY(double spring MEMBER spring)
    Q_PROPERTY(double damping MEMBER damping)
    Q_PROPERTY(double mass MEMBER mass)
    Q_PROPERTY(double epsilon MEMBER epsilon)
    Q_PROPERTY(double rollSpring MEMBER rollSpring)
    Q_PROPERTY(double rollDamping MEMBER rollDamping)
    Q_PROPERTY(double rollEpsilon MEMBER rollEpsilon)
    Q_PROPERTY(bool rolls MEMBER rolls)

public:
    double height = 0;
    double spacing = 0;
    double wordSize = 0;
    double wordTracking = 0;
    // The largest int stands for no limit on the lines.
    int wordLines = 1;
    // The smallest factor the word may be shrunk by; 1 means no shrinking.
    double wordMinimumScale = 1;
    double wordShift = 0;
    double clockSize = 0;
    // Shadow 0 and shadow 1 keep the order of the shadows array, flattened into three fields each.
    QColor shadow0;
    double shadow0Radius = 0;
    double shadow0Y = 0;
    QColor shadow1;
    double shadow1Radius = 0;
    double shadow1Y = 0;
    // False under reduce motion; the spring numbers below are filled in either case.
    bool useSpring = true;
    // The spring drawn over its response, or ease-in-out under reduce motion.
    QEasingCurve curve;
    // The reduced-motion duration, the same whether or not motion is reduced.
    int easeDuration = 0;
    // Unlike easeDuration, this one changes with reduce motion.
    int transitionDuration = 0;
    // The UI spring's parameters; the three roll fields further down belong to the separate spring
    // of the clock's digits.
    double spring = 0;
    double damping = 0;
    double mass = 1;
    double epsilon = 0;
    double rollSpring = 0;
    double rollDamping = 0;
    double rollEpsilon = 0;
    // False keeps the clock's digits from rolling under reduce motion.
    bool rolls = true;

    // Compares memberwise, so a field added later takes part without a change here.
    bool operator==(const SkyStatusLineLook&) const = default;
};

}  // namespace quelt::design
