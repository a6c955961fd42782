// The power orb's look for QML, for one phase, dimming and motion setting:
// `readonly property skyOrbLook look: looks.look`. A plain value of numbers
// and colours (no map, nothing on the heap), made by SkyOrbLookSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

// Carries the numbers and colours that one state of the orb is drawn with, so a change of phase,
// dimming or motion arrives as a single new value. SkyOrbLookSource::lookFor fills it in C++, and
// QML reads the members through the properties. A gadget's properties have no change signals of
// their own: bindings follow the source's lookChanged, which stands for the look as a whole. Until
// it is filled, a look has zero sizes and neutral opacities.
struct SkyOrbLook {
    // Q_GADGET ends in private access, so the public: after the properties is needed; without it
    // lookFor could not write the members.
    Q_GADGET
    QML_VALUE_TYPE(skyOrbLook)
    Q_PROPERTY(double diameter MEMBER diameter)
    Q_PROPERTY(double frame MEMBER frame)
    Q_PROPERTY(double ringBox MEMBER ringBox)
    Q_PROPERTY(double trackWidth MEMBER trackWidth)
    Q_PROPERTY(QColor trackColor MEMBER trackColor)
    Q_PROPERTY(double busyArcWidth MEMBER busyArcWidth)
    Q_PROPERTY(double busyArcSweep MEMBER busyArcSweep)
    Q_PROPERTY(double busyArcStop0 MEMBER busyArcStop0)
    Q_PROPERTY(double busyArcStop1 MEMBER busyArcStop1)
    Q_PROPERTY(double busyArcStop2 MEMBER busyArcStop2)
    Q_PROPERTY(double busyArcStop3 MEMBER busyArcStop3)
    Q_PROPERTY(QColor busyArcColor0 MEMBER busyArcColor0)
    Q_PROPERTY(QColor busyArcColor1 MEMBER busyArcColor1)
    Q_PROPERTY(QColor busyArcColor2 MEMBER busyArcColor2)
    Q_PROPERTY(QColor busyArcColor3 MEMBER busyArcColor3)
    Q_PROPERTY(double busyArcOpacity MEMBER busyArcOpacity)
    Q_PROPERTY(QColor busyArcShadow MEMBER busyArcShadow)
    Q_PROPERTY(double busyArcShadowRadius MEMBER busyArcShadowRadius)
    Q_PROPERTY(double onRingWidth MEMBER onRingWidth)
    Q_PROPERTY(double onRingTrim MEMBER onRingTrim)
    Q_PROPERTY(double onRingOpacity MEMBER onRingOpacity)
    Q_PROPERTY(QColor onRingColor MEMBER onRingColor)
    Q_PROPERTY(QColor onRingShadow MEMBER onRingShadow)
    Q_PROPERTY(double onRingShadowRadius MEMBER onRingShadowRadius)
    Q_PROPERTY(double glyphSize MEMBER glyphSize)
    Q_PROPERTY(QColor glyphColor MEMBER glyphColor)
    Q_PROPERTY(QColor glyphShadow MEMBER glyphShadow)
    Q_PROPERTY(double glyphShadowRadius MEMBER glyphShadowRadius)
    Q_PROPERTY(double glyphShadowY MEMBER glyphShadowY)
    Q_PROPERTY(bool glyphPulses MEMBER glyphPulses)
    Q_PROPERTY(double disabledOpacity MEMBER disabledOpacity)
    Q_PROPERTY(double failedSaturation MEMBER failedSaturation)
    Q_PROPERTY(int phaseDuration MEMBER phaseDuration)
    Q_PROPERTY(int glyphDuration MEMBER glyphDuration)
    Q_PROPERTY(int spinDuration MEMBER spinDuration)
    Q_PROPERTY(int breatheDuration MEMBER breatheDuration)
    Q_PROPERTY(int rippleDuration MEMBER rippleDuration)
    Q_PROPERTY(double pulseLow MEMBER pulseLow)
    Q_PROPERTY(int pulseDuration MEMBER pulseDuration)
    Q_PROPERTY(double scanSide MEMBER scanSide)
    Q_PROPERTY(double scanCornerWidth MEMBER scanCornerWidth)

    Q_PROPERTY(bool reduceMotion MEMBER reduceMotion)
    Q_PROPERTY(bool dimmed MEMBER dimmed)
public:
    double diameter = 0;
    double frame = 0;
    double ringBox = 0;
    double trackWidth = 0;
    QColor trackColor;
    double busyArcWidth = 0;
    // Clockwise from 3 o'clock: the trim of 0.28 gives 360 x 0.28 = 100.8.
    double busyArcSweep = 0;  // degrees
    // The busy arc's four gradient stops (Qt's conical gradient).
    double busyArcStop0 = 0;
    // Positions run counter-clockwise from 0 to 1, so a stop at 100 degrees clockwise sits at 260
    // / 360 = 0.722.
    double busyArcStop1 = 0;
    double busyArcStop2 = 0;
    double busyArcStop3 = 0;
    // Each colour belongs to the stop position of the same number.
    QColor busyArcColor0;
    QColor busyArcColor1;
    QColor busyArcColor2;
    QColor busyArcColor3;
    double busyArcOpacity = 0;
    QColor busyArcShadow;
    double busyArcShadowRadius = 0;
    double onRingWidth = 0;
    // A fraction of the outline, not degrees like busyArcSweep: 0.5 is half a turn.
    double onRingTrim = 0;
    double onRingOpacity = 0;
    QColor onRingColor;
    QColor onRingShadow;
    double onRingShadowRadius = 0;
    double glyphSize = 0;
    QColor glyphColor;
    QColor glyphShadow;
    double glyphShadowRadius = 0;
    double glyphShadowY = 0;
    // pulseLow and pulseDuration are filled in even when this is false, so it has to be tested
    // before pulsing.
    bool glyphPulses = false;
    // Set whether or not the orb is disabled: lookFor is not told, so the user of the look decides
    // when it applies.
    double disabledOpacity = 1;
    double failedSaturation = 1;
    int phaseDuration = 0;  // milliseconds, like every duration here
    int glyphDuration = 0;
    // The same under reduce motion, unlike phaseDuration and glyphDuration, which are worked out
    // from that setting.
    int spinDuration = 0;
    int breatheDuration = 0;
    int rippleDuration = 0;
    double pulseLow = 1;
    int pulseDuration = 0;
    // Filled in for the power face too, since a look does not know which face is shown.
    double scanSide = 0;
    double scanCornerWidth = 0;

    // The environment the look was made for.
    bool reduceMotion = false;
    bool dimmed = false;

    // Compares the environment flags as well, so two looks that draw alike still differ if only
    // one was made for a dimmed orb.
    bool operator==(const SkyOrbLook&) const = default;
};

}  // namespace quelt::design
