// The sun and soft button styles' look for QML (`skyButtonStyleLook`).
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

// One set of fields serves both button styles, and a style leaves what it does not use at the
// default: the soft one sets no scale, the sun one no borderWidth.
struct SkyButtonStyleLook {
    Q_GADGET
    QML_VALUE_TYPE(skyButtonStyleLook)
    Q_PROPERTY(double height MEMBER height)
    Q_PROPERTY(QColor ink MEMBER ink)
    Q_PROPERTY(QColor fill MEMBER fill)
    Q_PROPERTY(QColor border MEMBER border)
    Q_PROPERTY(double borderWidth MEMBER borderWidth)
    Q_PROPERTY(QColor shadow MEMBER shadow)
    Q_PROPERTY(double shadowRadius MEMBER shadowRadius)
    Q_PROPERTY(double shadowY MEMBER shadowY)
    Q_PROPERTY(double scale MEMBER scale)
    Q_PROPERTY(double opacity MEMBER opacity)
    Q_PROPERTY(bool material MEMBER material)
    Q_PROPERTY(int pressDuration MEMBER pressDuration)

public:
    double height = 0;
    QColor ink;
    QColor fill;
    QColor border;
    double borderWidth = 0;
    QColor shadow;
    double shadowRadius = 0;
    double shadowY = 0;
    // Starts at 1, not 0, since a style that leaves it unset must still draw at full size.
    double scale = 1;
    double opacity = 1;
    bool material = false;
    // Whole milliseconds, converted from a constant in seconds.
    int pressDuration = 0;

    // Compares member by member, so a field added here joins in by itself.
    bool operator==(const SkyButtonStyleLook&) const = default;
};

}  // namespace quelt::design
