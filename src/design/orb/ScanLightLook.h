// The scan face's light at one moment for QML (`scanLightLook`).
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

// A plain value handed to QML whole: the properties have no notify signal, so a binding sees a new
// light only when the entire look is replaced. Each property maps straight onto the field of the
// same name.
struct ScanLightLook {
    Q_GADGET
    QML_VALUE_TYPE(scanLightLook)
    Q_PROPERTY(double position MEMBER position)
    Q_PROPERTY(bool falling MEMBER falling)
    Q_PROPERTY(double k MEMBER k)
    Q_PROPERTY(QColor trail MEMBER trail)
    Q_PROPERTY(QColor clear MEMBER clear)
    Q_PROPERTY(QColor bar MEMBER bar)
    Q_PROPERTY(QColor barClear MEMBER barClear)
    Q_PROPERTY(QColor glow1 MEMBER glow1)
    Q_PROPERTY(QColor glow2 MEMBER glow2)
    Q_PROPERTY(double cornerWidth MEMBER cornerWidth)
    Q_PROPERTY(QColor cornerShadow MEMBER cornerShadow)
    Q_PROPERTY(double cornerShadowRadius MEMBER cornerShadowRadius)
    Q_PROPERTY(double cornerShadowY MEMBER cornerShadowY)
    Q_PROPERTY(double barInset MEMBER barInset)
    Q_PROPERTY(double barHeight MEMBER barHeight)
    Q_PROPERTY(double trailInset MEMBER trailInset)
    Q_PROPERTY(double trailHeight MEMBER trailHeight)
    Q_PROPERTY(double trailShift MEMBER trailShift)
    Q_PROPERTY(double trailBlur MEMBER trailBlur)
    Q_PROPERTY(double barGlowRadius MEMBER barGlowRadius)
    Q_PROPERTY(double barWideGlowRadius MEMBER barWideGlowRadius)

public:
    // The middle of the 0.14 to 0.86 range that ScanFace::light moves through.
    double position = 0.5;
    bool falling = true;
    double k = 1;
    // Colours left unset are invalid QColors, which is not the same as transparent, so whoever
    // fills the look has to set them all.
    QColor trail;
    QColor clear;
    QColor bar;
    QColor barClear;
    QColor glow1;
    QColor glow2;
    double cornerWidth = 0;
    QColor cornerShadow;
    double cornerShadowRadius = 0;
    double cornerShadowY = 0;
    double barInset = 0;
    double barHeight = 0;
    double trailInset = 0;
    double trailHeight = 0;
    double trailShift = 0;
    double trailBlur = 0;
    double barGlowRadius = 0;
    double barWideGlowRadius = 0;

    // Compares field by field, so one differing number or colour makes two looks unequal.
    bool operator==(const ScanLightLook&) const = default;
};

}  // namespace quelt::design
