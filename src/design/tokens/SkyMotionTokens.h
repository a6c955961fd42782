// The motion tokens for QML, as the singleton `SkyMotion`: durations in
// milliseconds (what QML animations take), springs turned into
// SpringAnimation's parameters, and the timing curves every timed change
// uses (`easing: SkyMotion.easeOut`).
#pragma once

#include "tokens/SkyCurve.h"
#include "tokens/SkyMotion.h"

#include <QEasingCurve>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelt::design {

class SkyMotionTokens : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SkyMotion)
    QML_SINGLETON
    Q_PROPERTY(double springUIResponse READ springUIResponse CONSTANT)
    Q_PROPERTY(double springUIDamping READ springUIDamping CONSTANT)
    Q_PROPERTY(double springKnobResponse READ springKnobResponse CONSTANT)
    Q_PROPERTY(double springKnobDamping READ springKnobDamping CONSTANT)
    Q_PROPERTY(int riseDuration READ riseDuration CONSTANT)
    Q_PROPERTY(double riseOffset READ riseOffset CONSTANT)
    Q_PROPERTY(int riseStagger READ riseStagger CONSTANT)
    Q_PROPERTY(int skyNightToDawn READ skyNightToDawn CONSTANT)
    Q_PROPERTY(int skyDawnToDay READ skyDawnToDay CONSTANT)
    Q_PROPERTY(int skyToOvercast READ skyToOvercast CONSTANT)
    Q_PROPERTY(QVariantMap cloudNear READ cloudNear CONSTANT)
    Q_PROPERTY(QVariantMap cloudFar READ cloudFar CONSTANT)
    Q_PROPERTY(int shimmer READ shimmer CONSTANT)
    Q_PROPERTY(int snackbar READ snackbar CONSTANT)
    Q_PROPERTY(QEasingCurve easeOut READ easeOut CONSTANT)
    Q_PROPERTY(QEasingCurve easeInOut READ easeInOut CONSTANT)
    Q_PROPERTY(QEasingCurve springFade READ springFade CONSTANT)
    Q_PROPERTY(QEasingCurve pulse READ pulse CONSTANT)

public:
    // Whole milliseconds; NaN is none and the int range bounds the rest.
    static int ms(double seconds) {
        const double value = std::round(seconds * 1000);
        if (std::isnan(value)) return 0;
        return int(std::clamp<double>(value, std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max()));
    }

    double springUIResponse() const { return SkyMotion::springUI.response; }
    double springUIDamping() const { return SkyMotion::springUI.damping; }
    double springKnobResponse() const { return SkyMotion::springKnob.response; }
    double springKnobDamping() const { return SkyMotion::springKnob.damping; }
    int riseDuration() const { return ms(SkyMotion::rise.duration); }
    double riseOffset() const { return SkyMotion::rise.offset; }
    int riseStagger() const { return ms(SkyMotion::rise.stagger); }
    int skyNightToDawn() const { return ms(SkyMotion::skyNightToDawn); }
    int skyDawnToDay() const { return ms(SkyMotion::skyDawnToDay); }
    int skyToOvercast() const { return ms(SkyMotion::skyToOvercast); }
    // A cloud layer as {tile (points), duration (milliseconds), opacity}.
    static QVariantMap cloudLayer(const SkyCloudLayer& layer) {
        return {{QStringLiteral("tile"), layer.tile},
                {QStringLiteral("duration"), ms(layer.seconds)},
                {QStringLiteral("opacity"), layer.opacity}};
    }
    QVariantMap cloudNear() const { return cloudLayer(SkyMotion::cloudNear); }
    QVariantMap cloudFar() const { return cloudLayer(SkyMotion::cloudFar); }
    int shimmer() const { return ms(SkyMotion::shimmer); }
    int snackbar() const { return ms(SkyMotion::snackbar); }
    QEasingCurve easeOut() const { return SkyCurves::easeOut.easing(); }
    QEasingCurve easeInOut() const { return easeInOutCurve(); }
    static QEasingCurve easeInOutCurve() { return SkyCurves::easeInOut.easing(); }
    // Where a spring's change is drawn by a timed animation over its response
    // (a colour, a fading word): fast at first, settling without overshoot.
    QEasingCurve springFade() const { return springFadeCurve(); }
    static QEasingCurve springFadeCurve() { return QEasingCurve::OutCubic; }
    // The busy glyph's repeating opacity pulse, each way.
    QEasingCurve pulse() const { return QEasingCurve::InOutSine; }

    // SpringAnimation's `spring` and `damping` for a response and damping fraction.
    Q_INVOKABLE double qtSpring(double response, double dampingFraction) const {
        return SkySpring{response, dampingFraction}.animation().spring;
    }
    Q_INVOKABLE double qtDamping(double response, double dampingFraction) const {
        return SkySpring{response, dampingFraction}.animation().damping;
    }
    Q_INVOKABLE double qtEpsilon() const { return SkySpring{}.animation().epsilon; }
    Q_INVOKABLE int milliseconds(double seconds) const { return ms(seconds); }
};

}  // namespace quelt::design
