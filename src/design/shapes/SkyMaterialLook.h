// The ultra-thin material's look for QML (`skyMaterialLook`): its stand-in fill
// where nothing can be blurred, and the blur and frost over a backdrop.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

struct SkyMaterialLook {
    Q_GADGET
    QML_VALUE_TYPE(skyMaterialLook)
    Q_PROPERTY(QColor fallback MEMBER fallback)
    Q_PROPERTY(double blurRadius MEMBER blurRadius)
    Q_PROPERTY(QColor frost MEMBER frost)

public:
    QColor fallback;
    double blurRadius = 0;
    QColor frost;

    bool operator==(const SkyMaterialLook&) const = default;
};

}  // namespace quelt::design
