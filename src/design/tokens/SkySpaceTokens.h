// The spacing tokens for QML, as the singleton `SkySpace`.
#pragma once

#include "tokens/SkySpace.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>

namespace quelt::design {

// Passes the spacing steps to QML both by name and as a list. The named steps are copied into
// members, while the list is read from the constant array, so a new step has to be added to both.
class SkySpaceTokens : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SkySpace)
    QML_SINGLETON
    Q_PROPERTY(double s4 MEMBER s4 CONSTANT)
    Q_PROPERTY(double s8 MEMBER s8 CONSTANT)
    Q_PROPERTY(double s12 MEMBER s12 CONSTANT)
    Q_PROPERTY(double s16 MEMBER s16 CONSTANT)
    Q_PROPERTY(double s20 MEMBER s20 CONSTANT)
    Q_PROPERTY(double s24 MEMBER s24 CONSTANT)
    Q_PROPERTY(double s32 MEMBER s32 CONSTANT)
    Q_PROPERTY(QList<double> all READ all CONSTANT)

public:
    double s4 = SkySpace::s4;
    double s8 = SkySpace::s8;
    double s12 = SkySpace::s12;
    double s16 = SkySpace::s16;
    double s20 = SkySpace::s20;
    double s24 = SkySpace::s24;
    double s32 = SkySpace::s32;
    // Builds a new QList from the array's range on each call, in the array's ascending order from
    // 4 to 32, since QML can use a QList<double> as a sequence but not a std::array.
    QList<double> all() const { return {SkySpace::all.begin(), SkySpace::all.end()}; }
};

}  // namespace quelt::design
