/*
 * Turns the orb's phase and the environment's dimming and motion settings into one complete
 * SkyOrbLook. update() gathers the three inputs, lookFor() works out the look from them alone, and
 * publish() takes the result. A new phase is only stored and announced through inputsChanged;
 * setPhase() does not build the look itself. The arc's gradient is the one piece kept between
 * looks.
 */
#include "orb/SkyOrbLookSource.h"

#include "orb/SkyOrbButton.h"
#include "tokens/SkyMotionTokens.h"

#include <array>

namespace quelt::design {

namespace {

struct ArcStop {
    double position;
    QColor color;
};

// The busy arc's gradient does not change with the phase: made once.
const std::array<ArcStop, 4>& busyArcStops() {
    // A function-local static is initialised on the first call, once even with several threads,
    // and the returned reference stays valid afterwards.
    static const std::array<ArcStop, 4> stops = [] {
        std::array<ArcStop, 4> made{};
        const QGradientStops conical = SkyOrbButton::busyArcConicalStops();
        // Both bounds matter: a longer list is cut at four stops, and a shorter one leaves the
        // rest at position 0 with an invalid colour.
        for (qsizetype i = 0; i < conical.size() && i < qsizetype(made.size()); ++i)
            made[size_t(i)] = {conical[i].first, conical[i].second};
        return made;
    }();
    return stops;
}

}  // namespace

SkyOrbLookSource::SkyOrbLookSource(QObject* parent) : SkyLookSource(parent) {
    // Gives the source a look for phase Off before a property is set. In a constructor the virtual
    // call reaches this class's update(), not that of a class derived from it.
    update();
}

void SkyOrbLookSource::setPhase(SkyPhase::Phase phase) {
    // Without this, writing the same phase again would signal a change that did not happen.
    if (phase == phase_) return;
    phase_ = phase;
    emit inputsChanged();
}

void SkyOrbLookSource::update() {
    const SkyOrbLook next = lookFor(SkyPhase::toSwitch(phase_), dimmed(), reduceMotion());
    publish(std::move(next));
}

SkyOrbLook SkyOrbLookSource::lookFor(SunSwitchPhase phase, bool dimmed, bool reduceMotion) {
    using namespace SkyOrbButton;
    // Only r and g depend on the phase; the other values are constants or follow the motion
    // setting.
    const RingLook r = ring(phase, dimmed);
    const GlyphLook g = glyph(phase, dimmed, reduceMotion);
    const auto& arc = busyArcStops();
    SkyOrbLook look;
    look.diameter = SkyOrbButton::diameter;
    look.frame = frame;
    look.ringBox = ringBox;
    look.trackWidth = trackWidth;
    look.trackColor = trackColor.toQColor();
    look.busyArcWidth = busyArcWidth;
    look.busyArcSweep = 360 * busyArcTrim;
    // Stops are copied in the order busyArcConicalStops() gives them, which the gradient in QML
    // has to keep.
    look.busyArcStop0 = arc[0].position;
    look.busyArcStop1 = arc[1].position;
    look.busyArcStop2 = arc[2].position;
    look.busyArcStop3 = arc[3].position;
    look.busyArcColor0 = arc[0].color;
    look.busyArcColor1 = arc[1].color;
    look.busyArcColor2 = arc[2].color;
    look.busyArcColor3 = arc[3].color;
    look.busyArcOpacity = r.busyArcOpacity;
    look.busyArcShadow = r.busyArcShadow.toQColor();
    look.busyArcShadowRadius = busyArcShadowRadius;
    look.onRingWidth = onRingWidth;
    look.onRingTrim = r.onRingTrim;
    look.onRingOpacity = r.onRingOpacity;
    look.onRingColor = r.onRingColor.toQColor();
    look.onRingShadow = r.onRingShadow.toQColor();
    look.onRingShadowRadius = onRingShadowRadius;
    look.glyphSize = glyphSize;
    look.glyphColor = g.color.toQColor();
    look.glyphShadow = g.shadow.toQColor();
    look.glyphShadowRadius = glyphShadowRadius;
    look.glyphShadowY = glyphShadowY;
    look.glyphPulses = g.pulses;
    look.disabledOpacity = disabledOpacity;
    look.failedSaturation = failedSaturation;
    // Only this duration and the next one react to reduce motion; the others are the same in each
    // look.
    look.phaseDuration = SkyMotionTokens::ms(phaseSeconds(reduceMotion));
    look.glyphDuration = SkyMotionTokens::ms(glyphSeconds(reduceMotion));
    look.spinDuration = SkyMotionTokens::ms(spinSeconds);
    look.breatheDuration = SkyMotionTokens::ms(breatheSeconds);
    look.rippleDuration = SkyMotionTokens::ms(SunGlass::rippleSeconds);
    look.pulseLow = pulseLow;
    look.pulseDuration = SkyMotionTokens::ms(pulseSeconds);
    look.scanSide = ScanFace::side;
    look.scanCornerWidth = ScanFace::cornerWidth;
    look.reduceMotion = reduceMotion;
    look.dimmed = dimmed;
    return look;
}

}  // namespace quelt::design
