/*
 * Gathers the status line's constants, scaled fonts, shadows and motion into one look. Text size
 * drives the font sizes, the line limit and the shrink factor; reduce motion drives the choice
 * between spring and ease. Each update() builds a complete new look and publishes it, so no field
 * is carried over from an earlier one.
 */
#include "controls/SkyStatusLineLookSource.h"

#include "controls/SkyStatusLine.h"
#include "tokens/SkyLines.h"
#include "tokens/SkyMotionTokens.h"
#include "tokens/SkyScaledFont.h"
#include "tokens/SkyShrink.h"
#include "tokens/SkySpring.h"
#include "tokens/SkyTextStyle.h"

#include <limits>

namespace quelt::design {

// The first look is made here, from the environment as it stands at construction.
SkyStatusLineLookSource::SkyStatusLineLookSource(QObject* parent) : SkyLookSource(parent) {
    update();
}

void SkyStatusLineLookSource::update() {
    const DynamicTypeSize size = typeSize();
    const bool still = reduceMotion();
    // Semibold 22 points that grows along title2. The last argument is the tabular digits flag,
    // off for the word and on for the clock, so its digits keep equal widths as they change.
    const auto wordFont = SkyScaledFont{
        SkyStatusLine::wordSize, 600, SkyScaledFont::Design::standard, SkyTextStyle::title2, false};
    const auto clockFont = SkyScaledFont{SkyStatusLine::clockSize, 600,
                                         SkyScaledFont::Design::standard, SkyTextStyle::body, true};
    // The design gives springs as response and damping; animation() turns them into the numbers
    // the look carries.
    const auto spring =
        SkySpring{SkyMotion::springUI.response, SkyMotion::springUI.damping}.animation();
    // Made even when motion is reduced; next.rolls is what switches it off.
    const auto roll =
        SkySpring{SkyStatusLine::rollResponse, SkyStatusLine::rollDamping}.animation();
    SkyStatusLineLook next;
    next.height = SkyStatusLine::height;
    next.spacing = SkyStatusLine::spacing;
    next.wordSize = wordFont.scaledSize(size);
    next.wordTracking = SkyStatusLine::wordTracking;
    // One line is the starting limit, but the text size decides the result. An empty limit means
    // unlimited and becomes the largest int, because the field is a plain number.
    next.wordLines = SkyLines{1}.lineLimit(size).value_or(std::numeric_limits<int>::max());
    next.wordMinimumScale = SkyShrink{SkyStatusLine::wordShrink}.minimumScale(size);
    next.wordShift = SkyStatusLine::wordShift;
    next.clockSize = clockFont.scaledSize(size);
    next.shadow0 = SkyStatusLine::shadows[0].color.toQColor();
    next.shadow0Radius = SkyStatusLine::shadows[0].radius;
    next.shadow0Y = SkyStatusLine::shadows[0].y;
    next.shadow1 = SkyStatusLine::shadows[1].color.toQColor();
    next.shadow1Radius = SkyStatusLine::shadows[1].radius;
    next.shadow1Y = SkyStatusLine::shadows[1].y;
    // Ease-in-out over 0.2 s under reduce motion, else the UI spring.
    next.useSpring = !still;
    // Follows the same flag as useSpring, so the curve and the spring choice agree.
    next.curve = still ? SkyMotionTokens::easeInOutCurve() : SkyMotionTokens::springFadeCurve();
    next.easeDuration = SkyMotionTokens::ms(SkyStatusLine::reducedSeconds);
    // The word's swap runs for the spring's response when motion is allowed.
    next.transitionDuration =
        SkyMotionTokens::ms(still ? SkyStatusLine::reducedSeconds : SkyMotion::springUI.response);
    // Filled whatever `still` is; useSpring decides whether they count.
    next.spring = spring.spring;
    next.damping = spring.damping;
    next.mass = spring.mass;
    next.epsilon = spring.epsilon;
    next.rollSpring = roll.spring;
    next.rollDamping = roll.damping;
    next.rollEpsilon = roll.epsilon;
    next.rolls = !still;
    publish(std::move(next));
}

}  // namespace quelt::design
