// A follow or reminder toggle's look for QML (`skyToggleLook`), made by
// SkyToggleSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

namespace quelt::design {

struct SkyToggleLook {
    Q_GADGET
    QML_VALUE_TYPE(skyToggleLook)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(double size MEMBER size)
    Q_PROPERTY(int weight MEMBER weight)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(bool bounce MEMBER bounce)
    Q_PROPERTY(bool replaces MEMBER replaces)
    Q_PROPERTY(double side MEMBER side)
    Q_PROPERTY(int replaceDuration MEMBER replaceDuration)
    Q_PROPERTY(double replaceFromScale MEMBER replaceFromScale)
    Q_PROPERTY(int bounceDuration MEMBER bounceDuration)
    Q_PROPERTY(double bounceScale MEMBER bounceScale)

public:
    QString symbol;
    double size = 0;
    int weight = 600;
    QColor color;
    QString label;         // spoken
    QString value;         // spoken
    bool bounce = false;   // each change of this value plays one bounce
    bool replaces = true;  // the symbols cross over when they change
    double side = 0;
    int replaceDuration = 0;
    double replaceFromScale = 1;
    int bounceDuration = 0;
    double bounceScale = 1;

    bool operator==(const SkyToggleLook&) const = default;
};

}  // namespace quelt::design
