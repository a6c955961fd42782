/*
 * Works out the sky sun's look from risen_, diameter_ and the environment, afresh on each
 * update(), and hands it to publish(). The constructor runs it once, so a look for the unrisen sun
 * of diameter 120 exists first.
 */
#include "orb/SkySunLookSource.h"

#include "orb/SkyOrbButton.h"
#include "orb/SkySun.h"
#include "tokens/SkyMotionTokens.h"
#include "tokens/SkySpring.h"

namespace quelt::design {

SkySunLookSource::SkySunLookSource(QObject* parent) : SkyLookSource(parent) {
    update();
}

void SkySunLookSource::update() {
    const bool still = reduceMotion();
    const auto placed = SkySun::placement(risen_, still, diameter_);
    // Converts response and damping into the spring, damping and epsilon that the look carries;
    // this is done even under reduce motion, where useSpring is false.
    const auto rise = SkySpring{SkySun::riseResponse, SkySun::riseDamping}.animation();
    SkySunLook next;
    next.side = SkySun::side(diameter_);
    next.ripple = SkySun::rippleFactor * diameter_;
    next.scale = placed.scale;
    next.y = placed.y;
    next.opacity = placed.opacity;
    next.useSpring = !still;
    next.riseDuration = SkyMotionTokens::ms(SkySun::reducedRiseSeconds);
    next.breatheDelay = SkyMotionTokens::ms(SkySun::breatheDelaySeconds);
    next.breatheDuration = SkyMotionTokens::ms(SkyOrbButton::breatheSeconds);
    next.riseSpring = rise.spring;
    next.riseDamping = rise.damping;
    next.epsilon = rise.epsilon;
    next.reduceMotion = still;
    next.dimmed = dimmed();
    publish(std::move(next));
}

}  // namespace quelt::design
