// The glass sun disc as an item: painted with QPainter (its busy glow adds
// light onto the glass below it, which the scene graph cannot blend), with its
// drop shadow. The item is the disc plus a margin for the shadow on every
// side; centre it where the disc goes. Changes of phase and dimming cross-fade
// over `phaseDuration`; the sun fades on its own 0.32 s ease-out (0.2 s under
// reduce motion); `breath` (0 to 1) follows the caller's breathing at once.
#pragma once

#include "orb/SkyPhase.h"
#include "orb/SunGlass.h"

#include <QtQml/qqmlregistration.h>
#include <QQuickPaintedItem>
#include <QVariantAnimation>

namespace quelt::design {

class SkyEnvironment;

class SunGlassDisc : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelt::design::SkyPhase::Phase phase READ phase WRITE setPhase NOTIFY inputsChanged)
    Q_PROPERTY(double diameter READ diameter WRITE setDiameter NOTIFY inputsChanged)
    Q_PROPERTY(bool dimmed READ dimmed WRITE setDimmed NOTIFY inputsChanged)
    Q_PROPERTY(double breath READ breath WRITE setBreath NOTIFY inputsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY inputsChanged)
    Q_PROPERTY(int phaseDuration READ phaseDuration WRITE setPhaseDuration NOTIFY inputsChanged)
    Q_PROPERTY(double margin READ margin NOTIFY inputsChanged)

public:
    explicit SunGlassDisc(QQuickItem* parent = nullptr);

    SkyPhase::Phase phase() const { return SkyPhase::fromSwitch(target_.phase); }
    void setPhase(SkyPhase::Phase phase);
    double diameter() const { return target_.diameter; }
    void setDiameter(double value);
    bool dimmed() const { return target_.dimmed; }
    void setDimmed(bool value);
    double breath() const { return target_.breath; }
    void setBreath(double value);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool value);
    int phaseDuration() const { return phaseDuration_; }
    void setPhaseDuration(int value);
    double margin() const;

    // What is drawn now (mid-way through a change while one runs).
    SunGlass::DiscLook currentLook() const;

    void paint(QPainter* painter) override;

signals:
    void inputsChanged();

protected:
    void componentComplete() override;

private:
    void retarget(const SunGlass::DiscInputs& next);
    void resize();

    SunGlass::DiscLook from_;  // what was on screen when the change began
    SunGlass::DiscInputs target_;
    bool reduceMotion_ = false;
    int phaseDuration_ = 900;
    double sunOpacity_ = 0;
    QVariantAnimation change_;
    QVariantAnimation sunFade_;
    SkyEnvironment* environment_ = nullptr;
    QImage innerShadow_;
    QImage dropShadow_;
    double cachedDiameter_ = -1;
    qreal cachedRatio_ = 0;
};

// The warm halo behind the disc, shown only when on. Its breathing scale and
// its opacity are `lookScale` and `lookOpacity`, for the caller to bind (and
// animate) as the item's own scale and opacity.
class SunGlassGlow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelt::design::SkyPhase::Phase phase READ phase WRITE setPhase NOTIFY inputsChanged)
    Q_PROPERTY(double diameter READ diameter WRITE setDiameter NOTIFY inputsChanged)
    Q_PROPERTY(bool dimmed READ dimmed WRITE setDimmed NOTIFY inputsChanged)
    Q_PROPERTY(double breath READ breath WRITE setBreath NOTIFY inputsChanged)
    Q_PROPERTY(double lookScale READ lookScale NOTIFY inputsChanged)
    Q_PROPERTY(double lookOpacity READ lookOpacity NOTIFY inputsChanged)

public:
    explicit SunGlassGlow(QQuickItem* parent = nullptr);

    SkyPhase::Phase phase() const { return SkyPhase::fromSwitch(phase_); }
    void setPhase(SkyPhase::Phase phase);
    double diameter() const { return diameter_; }
    void setDiameter(double value);
    bool dimmed() const { return dimmed_; }
    void setDimmed(bool value);
    double breath() const { return breath_; }
    void setBreath(double value);
    double lookScale() const { return look().scale; }
    double lookOpacity() const { return look().opacity; }
    SunGlass::GlowLook look() const { return SunGlass::glow(phase_, diameter_, dimmed_, breath_); }

    void paint(QPainter* painter) override;

signals:
    void inputsChanged();

private:
    void changed(bool repaint);

    SunSwitchPhase phase_ = SunSwitchPhase::off;
    double diameter_ = SunGlass::referenceDiameter;
    bool dimmed_ = false;
    double breath_ = 0;
};

}  // namespace quelt::design
