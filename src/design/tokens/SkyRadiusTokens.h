// The corner-radius tokens for QML, as the singleton `SkyRadius`.
#pragma once

#include "tokens/SkyRadius.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design {

// Gives QML bindings the radius constants by copying each into a member of the same name, which
// the property system reads directly. The properties are CONSTANT, so they send no change signal:
// code that altered a member later would leave existing bindings on the old number.
class SkyRadiusTokens : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SkyRadius)
    QML_SINGLETON
    Q_PROPERTY(double card MEMBER card CONSTANT)
    Q_PROPERTY(double inset MEMBER inset CONSTANT)
    Q_PROPERTY(double posterList MEMBER posterList CONSTANT)
    Q_PROPERTY(double posterHero MEMBER posterHero CONSTANT)
    Q_PROPERTY(double sheet MEMBER sheet CONSTANT)
    Q_PROPERTY(double pill MEMBER pill CONSTANT)

public:
    double card = SkyRadius::card;
    double inset = SkyRadius::inset;
    double posterList = SkyRadius::posterList;
    double posterHero = SkyRadius::posterHero;
    double sheet = SkyRadius::sheet;
    double pill = SkyRadius::pill;
};

}  // namespace quelt::design
