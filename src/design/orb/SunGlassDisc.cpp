/*
 * Draws the glass disc and its halo as two painted Qt Quick items. On the disc, phase, dimming and
 * reduced transparency go through retarget(), which keeps the look on screen in from_ and runs
 * change_ towards target_; paint() takes the blend from currentLook(). The sun's opacity has its
 * own animation, sunFade_, and lives in sunOpacity_. Diameter and breath skip the cross-fade. The
 * halo runs no animation: its setters store a value and changed() resizes, notifies and, if told
 * to, repaints.
 */
#include "orb/SunGlassDisc.h"

#include "environment/SkyEnvironment.h"
#include "shapes/SkyBlur.h"
#include "shapes/SkyShapeShadow.h"
#include "tokens/SkyCurve.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cmath>

namespace quelt::design {

SunGlassDisc::SunGlassDisc(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    change_.setStartValue(0.0);
    change_.setEndValue(1.0);
    change_.setEasingCurve(SkyCurves::easeInOut.easing());
    connect(&change_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    sunFade_.setEasingCurve(SkyCurves::easeOut.easing());
    connect(&sunFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        sunOpacity_ = value.toDouble();
        update();
    });
    from_ = SunGlass::disc(target_);
    resize();
}

void SunGlassDisc::componentComplete() {
    QQuickPaintedItem::componentComplete();
    environment_ = SkyEnvironment::of(this);
    connect(environment_, &SkyEnvironment::reduceTransparencyChanged, this, [this] {
        SunGlass::DiscInputs next = target_;
        next.reduceTransparency = environment_->reduceTransparency();
        retarget(next);
    });
    // Written straight to target_: the component now counts as complete, so retarget() would
    // animate the first picture instead of showing it settled.
    SunGlass::DiscInputs initial = target_;
    initial.reduceTransparency = environment_->reduceTransparency();
    target_ = initial;
    from_ = SunGlass::disc(target_);
    sunOpacity_ = SunGlass::disc(target_).sunOpacity;
    update();
}

void SunGlassDisc::setPhase(SkyPhase::Phase phase) {
    SunGlass::DiscInputs next = target_;
    next.phase = SkyPhase::toSwitch(phase);
    retarget(next);
}

void SunGlassDisc::setDiameter(double value) {
    if (value == target_.diameter || !SunGlass::isDiameter(value)) return;
    target_.diameter = value;
    // With change_ stopped, currentLook() gives the target full weight, so a running phase change
    // jumps to its end. A sun fade in progress goes on.
    change_.stop();
    from_ = SunGlass::disc(target_);
    resize();
    emit inputsChanged();
    update();
}

void SunGlassDisc::setDimmed(bool value) {
    SunGlass::DiscInputs next = target_;
    next.dimmed = value;
    retarget(next);
}

void SunGlassDisc::setBreath(double value) {
    if (value == target_.breath) return;
    // Kept out of retarget(), which would restart the cross-fade on each breathing step.
    target_.breath = value;
    emit inputsChanged();
    update();
}

void SunGlassDisc::setReduceMotion(bool value) {
    if (value == reduceMotion_) return;
    // Read when the next sun fade starts; one already running keeps its length.
    reduceMotion_ = value;
    emit inputsChanged();
}

void SunGlassDisc::setPhaseDuration(int value) {
    if (value == phaseDuration_) return;
    phaseDuration_ = value;
    emit inputsChanged();
}

double SunGlassDisc::margin() const {
    const double u = SunGlass::unit(target_.diameter);
    // The blur's reach plus the shadow's downward offset. All four sides get the same margin, so
    // the disc stays centred though the shadow falls downwards.
    return std::ceil(SkyBlur::reach(20 * u) + 12 * u);
}

void SunGlassDisc::resize() {
    const double side = target_.diameter + 2 * margin();
    setImplicitSize(side, side);
    setSize(QSizeF(side, side));
}

void SunGlassDisc::retarget(const SunGlass::DiscInputs& next) {
    if (next == target_) return;
    const bool wasLit = SunGlass::isLit(target_.phase, target_.dimmed);
    if (isComponentComplete()) {
        // Start from what is on screen now, so a change mid-way stays smooth.
        from_ = currentLook();
        // Must come after currentLook(), which reads the old target_ and the running change_;
        // replacing either first would start the fade from the wrong look.
        target_ = next;
        change_.stop();
        change_.setDuration(std::max(0, phaseDuration_));
        // At 0 or less nothing runs, and currentLook() shows the new look at once, except for the
        // sun, which still fades.
        if (phaseDuration_ > 0) change_.start();
        const bool lit = SunGlass::isLit(target_.phase, target_.dimmed);
        if (lit != wasLit) {
            sunFade_.stop();
            // Starts from the present opacity: a fade-in interrupted at 0.6 goes from 0.6 to 0
            // without a jump.
            sunFade_.setStartValue(sunOpacity_);
            sunFade_.setEndValue(lit ? 1.0 : 0.0);
            sunFade_.setDuration(int(std::lround(SunGlass::sunFadeSeconds(reduceMotion_) * 1000)));
            sunFade_.start();
        }
    } else {
        target_ = next;
        from_ = SunGlass::disc(target_);
        sunOpacity_ = from_.sunOpacity;
    }
    emit inputsChanged();
    update();
}

SunGlass::DiscLook SunGlassDisc::currentLook() const {
    const double progress =
        change_.state() == QAbstractAnimation::Running ? change_.currentValue().toDouble() : 1.0;
    const SunGlass::DiscLook to = SunGlass::disc(target_);
    SunGlass::DiscLook look = SunGlass::mix(from_, to, progress);
    // Breathing is the caller's own motion: it applies at once, mid-change too.
    look.sunScale = to.sunScale;
    look.emberScale = to.emberScale;
    // Replaces the mixed value, which would move the sun at the pace of change_.
    look.sunOpacity = sunOpacity_;
    return look;
}

void SunGlassDisc::paint(QPainter* painter) {
    const SunGlass::DiscLook look = currentLook();
    const double d = look.diameter;
    if (d <= 0) return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Both blurred images are reused until the diameter or pixel ratio changes, so animation
    // frames need no new blur. Any other input that should alter them must join this test.
    if (cachedDiameter_ != d || cachedRatio_ != ratio) {
        innerShadow_ = SunGlass::innerShadowImage(look, ratio);
        dropShadow_ =
            SkyShapeShadow::render({d, d}, 0, true, look.dropShadowRadius, Qt::black, ratio);
        cachedDiameter_ = d;
        cachedRatio_ = ratio;
    }
    const double m = margin();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!dropShadow_.isNull() && look.dropShadow.opacity > 0) {
        const double reach = std::ceil(SkyBlur::reach(look.dropShadowRadius));
        painter->save();
        painter->setOpacity(look.dropShadow.opacity);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const double side = d + 2 * reach;
        // With diameter 178, radius 20 and offset 12, m is reach + 12: the image starts 24 below
        // the item's top and ends exactly at its bottom edge.
        painter->drawImage(QRectF(m - reach, m - reach + look.dropShadowY, side, side),
                           dropShadow_);
        painter->restore();
    }
    painter->translate(m, m);
    SunGlass::paintDisc(*painter, look, innerShadow_);
}

SunGlassGlow::SunGlassGlow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    changed(true);
}

void SunGlassGlow::changed(bool repaint) {
    // For a diameter of 178 the side is 462.8.
    const double side = 2.6 * diameter_;
    setImplicitSize(side, side);
    setSize(QSizeF(side, side));
    emit inputsChanged();
    if (repaint) update();
}

void SunGlassGlow::setPhase(SkyPhase::Phase value) {
    const SunSwitchPhase phase = SkyPhase::toSwitch(value);
    if (phase == phase_) return;
    phase_ = phase;
    changed(false);  // only the opacity follows the phase
}

void SunGlassGlow::setDiameter(double value) {
    if (value == diameter_ || !SunGlass::isDiameter(value)) return;
    diameter_ = value;
    changed(true);
}

void SunGlassGlow::setDimmed(bool value) {
    if (value == dimmed_) return;
    dimmed_ = value;
    changed(true);
}

void SunGlassGlow::setBreath(double value) {
    if (value == breath_) return;
    breath_ = value;
    changed(false);  // the scale is the item's own
}

void SunGlassGlow::paint(QPainter* painter) {
    // Without a window or renderer interface this is false, and the halo is painted additively.
    const bool software =
        window() && window()->rendererInterface() &&
        window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    SunGlass::paintGlow(*painter, look(), !software);
}

}  // namespace quelt::design
