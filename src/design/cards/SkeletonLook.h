// A skeleton block's look for QML (`skeletonLook`), made by SkeletonLookSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

struct SkeletonLook {
    Q_GADGET
    QML_VALUE_TYPE(skeletonLook)
    Q_PROPERTY(QColor base MEMBER base)
    Q_PROPERTY(QColor bandWhite MEMBER bandWhite)
    Q_PROPERTY(QColor bandClear MEMBER bandClear)
    Q_PROPERTY(double bandWidth MEMBER bandWidth)
    Q_PROPERTY(double restX MEMBER restX)
    Q_PROPERTY(double sweptX MEMBER sweptX)
    Q_PROPERTY(bool sweeps MEMBER sweeps)
    Q_PROPERTY(int sweepDuration MEMBER sweepDuration)

public:
    QColor base;
    QColor bandWhite;
    QColor bandClear;
    double bandWidth = 0;
    double restX = 0;    // the band before the leading edge
    double sweptX = 0;   // the band past the trailing edge
    bool sweeps = true;  // false under reduce motion
    int sweepDuration = 0;

    bool operator==(const SkeletonLook&) const = default;
};

}  // namespace quelt::design
