// The gold ripple's look for QML (`sunRippleLook`), at rest or played out.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

struct SunRippleLook {
    Q_GADGET
    QML_VALUE_TYPE(sunRippleLook)
    Q_PROPERTY(double lineWidth MEMBER lineWidth)
    Q_PROPERTY(double scale MEMBER scale)
    Q_PROPERTY(double opacity MEMBER opacity)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(int duration MEMBER duration)

public:
    double lineWidth = 0;
    double scale = 1;
    double opacity = 1;
    QColor color;
    int duration = 0;

    bool operator==(const SunRippleLook&) const = default;
};

}  // namespace quelt::design
