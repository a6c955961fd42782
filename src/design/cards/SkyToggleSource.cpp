/*
 * Keeps a toggle's inputs and builds its whole look from them and from reduce motion. The setters
 * shown here signal only a real change, and update() publishes a complete look rather than single
 * fields.
 */
#include "cards/SkyToggleSource.h"

#include "cards/SkyHaptics.h"
#include "tokens/SkyMotionTokens.h"

namespace quelt::design {

SkyToggleSource::SkyToggleSource(QObject* parent) : SkyLookSource(parent) {
    update();
}

void SkyToggleSource::componentComplete() {
    SkyLookSource::componentComplete();
    // Set after the base call, so a change of isOn made while the base completes still gives no
    // tap.
    completed_ = true;
}

void SkyToggleSource::setIsOn(bool value) {
    // Stops a repeated value from giving a second tap or signal.
    if (value == isOn_) return;
    isOn_ = value;
    // The state the toggle is made with is no change.
    if (completed_) SkyHaptics::lightImpact(1.0);
    emit inputsChanged();
}

void SkyToggleSource::setSubject(const QString& value) {
    // An unset subject equals no string, so setting "" on it counts as a change and the label
    // gains its colon form.
    if (subject_ == value) return;
    subject_ = value;
    emit inputsChanged();
}

void SkyToggleSource::resetSubject() {
    if (!subject_) return;
    subject_.reset();
    emit inputsChanged();
}

void SkyToggleSource::update() {
    // Whatever is not Bell reads as the bookmark, a number outside the enum included.
    const auto kind =
        kind_ == SkyToggleKind::Kind::Bell ? SkyToggle::Kind::bell : SkyToggle::Kind::bookmark;
    const bool still = reduceMotion();
    const SkyToggle::Look drawn = SkyToggle::look(kind, isOn_);
    SkyToggleLook next;
    next.symbol = drawn.symbol;
    next.size = drawn.size;
    next.weight = drawn.weight;
    next.color = drawn.color.toQColor();
    next.label = SkyToggle::label(kind, subject_);
    next.value = SkyToggle::value(kind, isOn_);
    // True only for a bookmark that is on with motion allowed, so changing reduce motion can flip
    // it too.
    next.bounce = SkyToggle::bounceTrigger(kind, isOn_, still);
    next.replaces = SkyToggle::replaces(still);
    next.side = SkyToggle::side;
    next.replaceDuration = SkyMotionTokens::ms(SkyToggle::replaceSeconds);
    next.replaceFromScale = SkyToggle::replaceFromScale;
    next.bounceDuration = SkyMotionTokens::ms(SkyToggle::bounceSeconds);
    next.bounceScale = SkyToggle::bounceScale;
    publish(std::move(next));
}

}  // namespace quelt::design
