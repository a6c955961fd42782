// The switch row's and the row press style's look for QML (`switchRowLook`):
// the same for every row.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

struct SwitchRowLook {
    Q_GADGET
    QML_VALUE_TYPE(switchRowLook)
    Q_PROPERTY(double spacing MEMBER spacing)
    Q_PROPERTY(double verticalInset MEMBER verticalInset)
    Q_PROPERTY(double pressedOpacity MEMBER pressedOpacity)
    Q_PROPERTY(int pressDuration MEMBER pressDuration)

public:
    double spacing = 0;
    double verticalInset = 0;
    double pressedOpacity = 1;
    int pressDuration = 0;

    bool operator==(const SwitchRowLook&) const = default;
};

}  // namespace quelt::design
