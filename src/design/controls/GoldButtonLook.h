// The gold button's look for QML (`goldButtonLook`), made by GoldButtonLookSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

// Joins the parts that change with the button's state to the fixed measures of GoldButtonStyle, so
// QML gets them all from one property.
struct GoldButtonLook {
    // Q_GADGET leaves the access at private, so the later public: is needed for the fields to be
    // filled from outside.
    Q_GADGET
    QML_VALUE_TYPE(goldButtonLook)
    Q_PROPERTY(QColor ink MEMBER ink)
    Q_PROPERTY(bool material MEMBER material)
    Q_PROPERTY(QColor fill MEMBER fill)
    Q_PROPERTY(QColor border MEMBER border)
    Q_PROPERTY(QColor shadow MEMBER shadow)
    Q_PROPERTY(double shadowRadius MEMBER shadowRadius)
    Q_PROPERTY(double shadowY MEMBER shadowY)
    Q_PROPERTY(double scale MEMBER scale)
    Q_PROPERTY(double opacity MEMBER opacity)
    Q_PROPERTY(double enabledOpacity MEMBER enabledOpacity)
    Q_PROPERTY(double pressOpacity MEMBER pressOpacity)
    Q_PROPERTY(bool showsIcon MEMBER showsIcon)
    Q_PROPERTY(double horizontalPadding MEMBER horizontalPadding)
    Q_PROPERTY(double verticalPadding MEMBER verticalPadding)
    Q_PROPERTY(double minimumHeight MEMBER minimumHeight)
    Q_PROPERTY(double borderWidth MEMBER borderWidth)
    Q_PROPERTY(int pressDuration MEMBER pressDuration)

public:
    QColor ink;
    bool material = false;
    QColor fill;
    QColor border;
    QColor shadow;
    double shadowRadius = 0;
    double shadowY = 0;
    double scale = 1;
    double opacity = 1;
    // opacity already holds this times pressOpacity. Use either the product or the two factors: a
    // disabled button drawn with all three would come out at 0.5 x 0.5 = 0.25.
    double enabledOpacity = 1;
    double pressOpacity = 1;
    bool showsIcon = true;
    double horizontalPadding = 0;
    double verticalPadding = 0;
    double minimumHeight = 0;
    double borderWidth = 0;
    int pressDuration = 0;

    bool operator==(const GoldButtonLook&) const = default;
};

}  // namespace quelt::design
