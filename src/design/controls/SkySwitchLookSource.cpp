/*
 * Resolves on or off and reduce motion into a drawn switch look, then copies it with the fixed
 * sizes and spring numbers into the value QML reads.
 */
#include "controls/SkySwitchLookSource.h"

#include "controls/GlassSwitchRow.h"
#include "tokens/SkyMotionTokens.h"
#include "tokens/SkySpring.h"

namespace quelt::design {

// Makes the first look for the switch in its default state, off.
SkySwitchLookSource::SkySwitchLookSource(QObject* parent) : SkyLookSource(parent) {
    update();
}

void SkySwitchLookSource::update() {
    // The only step that depends on the inputs; whatever differs between on and off comes out of
    // this call.
    const auto drawn = SwitchLook::look(isOn_, reduceMotion());
    const auto spring =
        SkySpring{SwitchLook::springResponse, SwitchLook::springDamping}.animation();
    SkySwitchLook next;
    next.track = drawn.track.toQColor();
    next.knobX = drawn.knobOrigin.x();
    next.knobY = drawn.knobOrigin.y();
    next.knobColor = drawn.knobColor.toQColor();
    next.knobShadow = drawn.knobShadow.toQColor();
    next.knobShadowRadius = SwitchLook::knobShadowRadius;
    next.knobShadowY = SwitchLook::knobShadowY;
    next.animates = drawn.animates;
    next.trackWidth = SwitchLook::trackWidth;
    next.trackHeight = SwitchLook::trackHeight;
    next.knob = SwitchLook::knob;
    // Uses the response of the knob's own spring, so changing that constant retimes the track as
    // well.
    next.trackDuration = SkyMotionTokens::ms(SwitchLook::springResponse);
    next.spring = spring.spring;
    next.damping = spring.damping;
    next.mass = spring.mass;
    next.epsilon = spring.epsilon;
    publish(std::move(next));
}

}  // namespace quelt::design
