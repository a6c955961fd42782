// The drawn switch's look for QML (`skySwitchLook`), made by SkySwitchLookSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

// One state of the switch, already resolved: the colors and knob position belong to on or off,
// while the sizes and spring numbers are the same for both.
struct SkySwitchLook {
    // Q_GADGET closes with private access, so the members have to be made public again.
    Q_GADGET
    QML_VALUE_TYPE(skySwitchLook)
    Q_PROPERTY(QColor track MEMBER track)
    Q_PROPERTY(double knobX MEMBER knobX)
    Q_PROPERTY(double knobY MEMBER knobY)
    Q_PROPERTY(QColor knobColor MEMBER knobColor)
    Q_PROPERTY(QColor knobShadow MEMBER knobShadow)
    Q_PROPERTY(double knobShadowRadius MEMBER knobShadowRadius)
    Q_PROPERTY(double knobShadowY MEMBER knobShadowY)
    Q_PROPERTY(bool animates MEMBER animates)
    Q_PROPERTY(double trackWidth MEMBER trackWidth)
    Q_PROPERTY(double trackHeight MEMBER trackHeight)
    Q_PROPERTY(double knob MEMBER knob)
    Q_PROPERTY(int trackDuration MEMBER trackDuration)
    Q_PROPERTY(double spring MEMBER spring)
    Q_PROPERTY(double damping MEMBER damping)
    Q_PROPERTY(double mass MEMBER mass)
    Q_PROPERTY(double epsilon MEMBER epsilon)

public:
    QColor track;
    // The knob's origin rather than its center, taken from the state's knobOrigin.
    double knobX = 0;
    double knobY = 0;
    QColor knobColor;
    QColor knobShadow;
    double knobShadowRadius = 0;
    double knobShadowY = 0;
    // Starts true, but the source sets it from a look computed with reduce motion.
    bool animates = true;
    double trackWidth = 0;
    double trackHeight = 0;
    double knob = 0;
    // The spring's response as a whole-number duration, so the track's color keeps pace with the
    // knob.
    int trackDuration = 0;
    double spring = 0;
    double damping = 0;
    double mass = 1;
    double epsilon = 0;

    // Covers every member, including ones added later.
    bool operator==(const SkySwitchLook&) const = default;
};

}  // namespace quelt::design
