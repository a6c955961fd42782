// A text face's look for QML (`skyFaceLook`), made by SkyFaceLookSource.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QObject>

namespace quelt::design {

// Holds plain values with no logic of its own, so a look can be copied and compared field by
// field; a default one has size 0 until a source fills it.
struct SkyFaceLook {
    // Q_GADGET ends in a private section, so the members need the public: below.
    Q_GADGET
    QML_VALUE_TYPE(skyFaceLook)
    Q_PROPERTY(QFont font MEMBER font)
    Q_PROPERTY(double size MEMBER size)
    Q_PROPERTY(bool tabularDigits MEMBER tabularDigits)
    Q_PROPERTY(double tracking MEMBER tracking)
    Q_PROPERTY(bool uppercase MEMBER uppercase)

public:
    QFont font;
    double size = 0;
    bool tabularDigits = false;
    double tracking = 0;
    bool uppercase = false;

    bool operator==(const SkyFaceLook&) const = default;
};

}  // namespace quelt::design
