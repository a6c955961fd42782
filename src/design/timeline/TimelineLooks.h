// The timeline's looks that are plain functions of their arguments, as the
// singleton `TimelineLooks`.
#pragma once

#include "timeline/TimelineLook.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design {

class TimelineLooks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(quelt::design::TimelineCardLook card READ card CONSTANT)
    Q_PROPERTY(quelt::design::GlassBoneLook glassBone READ glassBone CONSTANT)
    Q_PROPERTY(quelt::design::TimelineSkeletonLook skeleton READ skeleton CONSTANT)

public:
    static TimelineCardLook card();
    static GlassBoneLook glassBone();
    static TimelineSkeletonLook skeleton();
    // The divider for rows with or without a time column on a display of `scale`.
    Q_INVOKABLE quelt::design::TimelineDividerLook divider(bool showsTime, double scale) const;
    // The scale a one-line text `natural` wide takes to fit `available`:
    // never above 1 nor below `minimumScale` (then it is cut).
    Q_INVOKABLE double fitScale(double available, double natural, double minimumScale) const;
};

}  // namespace quelt::design
