// The glass surface's look for QML (`skyGlassLook`), made by SkyGlassLookSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

// Carries one finished glass look into QML as a plain value, read property by property. The three
// border stops are separate properties, numbered in gradient order. A default-constructed look has
// invalid colours and zero measures, so it draws nothing useful until its maker has filled it.
struct SkyGlassLook {
    Q_GADGET
    QML_VALUE_TYPE(skyGlassLook)
    Q_PROPERTY(bool material MEMBER material)
    Q_PROPERTY(QColor fill MEMBER fill)
    Q_PROPERTY(QColor border0 MEMBER border0)
    Q_PROPERTY(QColor border1 MEMBER border1)
    Q_PROPERTY(QColor border2 MEMBER border2)
    Q_PROPERTY(double borderWidth MEMBER borderWidth)
    Q_PROPERTY(QColor shadow MEMBER shadow)
    Q_PROPERTY(double shadowRadius MEMBER shadowRadius)
    Q_PROPERTY(double shadowY MEMBER shadowY)

public:
    bool material = true;
    QColor fill;
    QColor border0;
    QColor border1;
    QColor border2;
    double borderWidth = 0;
    QColor shadow;
    double shadowRadius = 0;
    double shadowY = 0;

    // Compares member by member, so a newly added member takes part without an edit here.
    bool operator==(const SkyGlassLook&) const = default;
};

}  // namespace quelt::design
