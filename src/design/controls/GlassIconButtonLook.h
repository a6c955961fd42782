// The round glass icon button's look for QML (`glassIconButtonLook`), made by
// GlassIconButtonLookSource; its LiquidCircle takes the same value.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

struct GlassIconButtonLook {
    Q_GADGET
    QML_VALUE_TYPE(glassIconButtonLook)
    Q_PROPERTY(double iconSize MEMBER iconSize)
    Q_PROPERTY(int iconWeight MEMBER iconWeight)
    Q_PROPERTY(QColor ink MEMBER ink)
    Q_PROPERTY(double circle MEMBER circle)
    Q_PROPERTY(double hit MEMBER hit)
    Q_PROPERTY(double opacity MEMBER opacity)
    Q_PROPERTY(bool material MEMBER material)
    Q_PROPERTY(QColor fill MEMBER fill)
    Q_PROPERTY(QColor border MEMBER border)

public:
    double iconSize = 0;
    int iconWeight = 0;
    QColor ink;
    double circle = 0;
    double hit = 0;
    double opacity = 1;
    bool material = true;
    QColor fill;
    QColor border;

    bool operator==(const GlassIconButtonLook&) const = default;
};

}  // namespace quelt::design
