/*
 * Packs the design's C++ looks and tokens into values QML can read. A typical method turns its
 * string arguments into enumerations, asks a look function for the result, and returns a map with
 * colours as QColor and durations in milliseconds. The methods are const and build their answer
 * anew on each call, so state such as a ripple count stays with the caller. The map keys are the
 * contract with QML: a renamed key raises no compile error there, it just reads as undefined.
 * Springs go through springMap(), orb phases through phaseOf() and both scan lights through
 * lightMap(), so related methods agree on keys and fallbacks.
 */
#include "environment/SkyLooks.h"

#include "controls/GlassControls.h"
#include "controls/GlassSwitchRow.h"
#include "controls/GoldButtonStyle.h"
#include "controls/SkyFace.h"
#include "controls/SkyStatusLine.h"
#include "controls/SkySymbols.h"
#include "orb/SkyOrbButton.h"
#include "orb/SkySun.h"
#include "shapes/SkyGlass.h"
#include "shapes/SkyShapes.h"
#include "shapes/VeskLetters.h"
#include "tokens/SkyInk.h"
#include "tokens/SkyMotionTokens.h"
#include "tokens/SkyType.h"

#include <QCoreApplication>
#include <QVariantList>

namespace quelt::design {

namespace {

// Keeps the map literals below short; QML has no use for a SkyColor, but takes a QColor as its
// colour type.
QColor qt(const SkyColor& color) {
    return color.toQColor();
}

// Turns a response and damping pair into the parameters of Qt Quick's SpringAnimation, under that
// type's own property names. The damping in the map is read from the converted animation, so do
// not assume it equals the argument. Callers that need two springs in one map must rename these
// keys.
QVariantMap springMap(double response, double damping) {
    const auto animation = SkySpring{response, damping}.animation();
    return {{QStringLiteral("spring"), animation.spring},
            {QStringLiteral("damping"), animation.damping},
            {QStringLiteral("mass"), animation.mass},
            {QStringLiteral("epsilon"), animation.epsilon}};
}

}  // namespace

// The three border colours are flattened into border0 to border2, in the order of the array, so
// QML reads them by name. A change to the length of that array has to be followed here by hand.
QVariantMap SkyLooks::glass(bool isRaised, bool reduceTransparency, bool increasedContrast) const {
    const SkyGlass::Look look = SkyGlass::look(isRaised, reduceTransparency, increasedContrast);
    return {{QStringLiteral("material"), look.material},
            {QStringLiteral("fill"), qt(look.fill)},
            {QStringLiteral("border0"), qt(look.border[0])},
            {QStringLiteral("border1"), qt(look.border[1])},
            {QStringLiteral("border2"), qt(look.border[2])},
            {QStringLiteral("borderWidth"), look.borderWidth},
            {QStringLiteral("shadow"), qt(look.shadow)},
            {QStringLiteral("shadowRadius"), look.shadowRadius},
            {QStringLiteral("shadowY"), look.shadowY}};
}

// A face name that matches no case is drawn as body instead of failing, so a misspelt name shows
// up only as the wrong type style. The size, tracking and case are handed over beside the finished
// font, for QML that sets them itself.
QVariantMap SkyLooks::face(const QString& face, const QString& textSize) const {
    const auto look = SkyFaces::applied(fromRawValue<SkyFace>(face).value_or(SkyFace::body),
                                        SkyType::typeSize(textSize));
    return {{QStringLiteral("font"), SkyFaces::qFont(look)},
            {QStringLiteral("size"), look.size},
            {QStringLiteral("tabularDigits"), look.tabularDigits},
            {QStringLiteral("tracking"), look.tracking},
            {QStringLiteral("uppercase"), look.uppercase}};
}

// Mixes two kinds of value: those read from look depend on the arguments, while those read from
// GoldButtonStyle, such as the paddings and the press duration, are the same for every state. QML
// can therefore bind the layout once and let only the first kind change with a press. The three
// opacities are passed separately, so QML can tell the enabled part from the pressed part.
QVariantMap SkyLooks::goldButton(bool isQuiet, bool glow, bool isEnabled, bool isPressed,
                                 bool reduceTransparency, const QString& textSize) const {
    const auto look = GoldButtonStyle::look(isQuiet, glow, isEnabled, isPressed, reduceTransparency,
                                            SkyType::typeSize(textSize));
    return {{QStringLiteral("ink"), qt(look.ink)},
            {QStringLiteral("material"), look.material},
            {QStringLiteral("fill"), qt(look.fill)},
            {QStringLiteral("border"), qt(look.border)},
            {QStringLiteral("shadow"), qt(look.shadow)},
            {QStringLiteral("shadowRadius"), look.shadowRadius},
            {QStringLiteral("shadowY"), look.shadowY},
            {QStringLiteral("scale"), look.scale},
            {QStringLiteral("opacity"), look.opacity},
            {QStringLiteral("enabledOpacity"), look.enabledOpacity},
            {QStringLiteral("pressOpacity"), look.pressOpacity},
            {QStringLiteral("showsIcon"), look.showsIcon},
            {QStringLiteral("horizontalPadding"), GoldButtonStyle::horizontalPadding},
            {QStringLiteral("verticalPadding"), GoldButtonStyle::verticalPadding},
            {QStringLiteral("minimumHeight"), GoldButtonStyle::minimumHeight},
            {QStringLiteral("borderWidth"), GoldButtonStyle::borderWidth},
            {QStringLiteral("pressDuration"), SkyMotionTokens::ms(GoldButtonStyle::pressSeconds)}};
}

// Text size matters here as well as the enabled state, because the look is computed for it; after
// a text size change the map has to be asked for again. The circle and the hit size are separate
// entries, so the area that takes a click need not match the drawn circle.
QVariantMap SkyLooks::iconButton(bool isEnabled, bool reduceTransparency,
                                 const QString& textSize) const {
    const auto look =
        GlassControls::iconButton(isEnabled, reduceTransparency, SkyType::typeSize(textSize));
    return {{QStringLiteral("iconSize"), look.iconSize},
            {QStringLiteral("iconWeight"), look.iconWeight},
            {QStringLiteral("ink"), qt(look.ink)},
            {QStringLiteral("circle"), look.circle},
            {QStringLiteral("hit"), look.hit},
            {QStringLiteral("opacity"), look.opacity},
            {QStringLiteral("material"), look.material},
            {QStringLiteral("fill"), qt(look.fill)},
            {QStringLiteral("border"), qt(look.border)}};
}

// Takes no text size, and textSize is the subheadline size at the fixed step large. A chip's text
// therefore does not grow with the user's setting through this map.
QVariantMap SkyLooks::chip(bool isSelected, bool reduceTransparency) const {
    const auto look = GlassControls::chip(isSelected, reduceTransparency);
    return {{QStringLiteral("symbolSize"), look.symbolSize},
            {QStringLiteral("weight"), look.weight},
            {QStringLiteral("spacing"), look.spacing},
            {QStringLiteral("horizontalPadding"), look.horizontalPadding},
            {QStringLiteral("minimumHeight"), look.minimumHeight},
            {QStringLiteral("ink"), qt(look.ink)},
            {QStringLiteral("material"), look.material},
            {QStringLiteral("fill"), qt(look.fill)},
            {QStringLiteral("border"), qt(look.border)},
            {QStringLiteral("textSize"),
             SkyTextStyles::size(SkyTextStyle::subheadline, DynamicTypeSize::large)}};
}

// Has no arguments, so neither reduce transparency nor text size can alter it. isRaised is handed
// on as a flag, which fits the first argument of glass(), where the matching surface is made.
QVariantMap SkyLooks::notice() const {
    const auto look = GlassControls::notice();
    return {{QStringLiteral("spacing"), look.spacing},
            {QStringLiteral("headerSpacing"), look.headerSpacing},
            {QStringLiteral("symbolSize"), look.symbolSize},
            {QStringLiteral("symbolWeight"), look.symbolWeight},
            {QStringLiteral("symbolInk"), qt(look.symbolInk)},
            {QStringLiteral("titleInk"), qt(look.titleInk)},
            {QStringLiteral("textInk"), qt(look.textInk)},
            {QStringLiteral("padding"), look.padding},
            {QStringLiteral("cornerRadius"), look.cornerRadius},
            {QStringLiteral("isRaised"), look.isRaised}};
}

// The knob's origin is split into knobX and knobY so that each can be animated as a plain number.
// Track and knob share one timing source: trackDuration is the spring's response in milliseconds,
// so a response of 0.3 s would give 300, and changing the response moves both.
QVariantMap SkyLooks::switchLook(bool isOn, bool reduceMotion) const {
    const auto look = SwitchLook::look(isOn, reduceMotion);
    QVariantMap map{
        {QStringLiteral("track"), qt(look.track)},
        {QStringLiteral("knobX"), look.knobOrigin.x()},
        {QStringLiteral("knobY"), look.knobOrigin.y()},
        {QStringLiteral("knobColor"), qt(look.knobColor)},
        {QStringLiteral("knobShadow"), qt(look.knobShadow)},
        {QStringLiteral("knobShadowRadius"), SwitchLook::knobShadowRadius},
        {QStringLiteral("knobShadowY"), SwitchLook::knobShadowY},
        {QStringLiteral("animates"), look.animates},
        {QStringLiteral("trackWidth"), SwitchLook::trackWidth},
        {QStringLiteral("trackHeight"), SwitchLook::trackHeight},
        {QStringLiteral("knob"), SwitchLook::knob},
        {QStringLiteral("trackDuration"), SkyMotionTokens::ms(SwitchLook::springResponse)}};
    // Inserting a map overwrites equal keys. The four names springMap() returns are not used
    // above, so nothing is lost; keep it that way when adding entries.
    map.insert(springMap(SwitchLook::springResponse, SwitchLook::springDamping));
    return map;
}

// Holds the fixed measures of a row and the opacity and duration of its press. rowPressOpacity()
// gives the opacity for a given press state from the same RowPressStyle.
QVariantMap SkyLooks::switchRow() const {
    return {{QStringLiteral("spacing"), GlassSwitchRow::spacing},
            {QStringLiteral("verticalInset"), GlassSwitchRow::verticalInset},
            {QStringLiteral("pressedOpacity"), RowPressStyle::pressedOpacity},
            {QStringLiteral("pressDuration"), SkyMotionTokens::ms(RowPressStyle::seconds)}};
}

double SkyLooks::rowPressOpacity(bool isPressed) const {
    return RowPressStyle::opacity(isPressed);
}

// The word and the clock are scaled separately, each from its own base size and text style (title2
// and body), so they may grow by different amounts at the same text size. All the other sizes,
// such as height and spacing, are constants.
QVariantMap SkyLooks::statusLine(const QString& textSize, bool reduceMotion) const {
    const DynamicTypeSize size = SkyType::typeSize(textSize);
    const auto wordFont = SkyScaledFont{
        SkyStatusLine::wordSize, 600, SkyScaledFont::Design::standard, SkyTextStyle::title2, false};
    const auto clockFont = SkyScaledFont{SkyStatusLine::clockSize, 600,
                                         SkyScaledFont::Design::standard, SkyTextStyle::body, true};
    // lineLimit() can return no value, meaning no limit. QML has no such empty number, so the
    // largest int stands in for it, which is also the default of Text's maximumLineCount.
    QVariantMap map{
        {QStringLiteral("height"), SkyStatusLine::height},
        {QStringLiteral("spacing"), SkyStatusLine::spacing},
        {QStringLiteral("wordSize"), wordFont.scaledSize(size)},
        {QStringLiteral("wordTracking"), SkyStatusLine::wordTracking},
        {QStringLiteral("wordLines"),
         SkyLines{1}.lineLimit(size).value_or(std::numeric_limits<int>::max())},
        {QStringLiteral("wordMinimumScale"),
         SkyShrink{SkyStatusLine::wordShrink}.minimumScale(size)},
        {QStringLiteral("wordShift"), SkyStatusLine::wordShift},
        {QStringLiteral("clockSize"), clockFont.scaledSize(size)},
        {QStringLiteral("shadow0"), qt(SkyStatusLine::shadows[0].color)},
        {QStringLiteral("shadow0Radius"), SkyStatusLine::shadows[0].radius},
        {QStringLiteral("shadow0Y"), SkyStatusLine::shadows[0].y},
        {QStringLiteral("shadow1"), qt(SkyStatusLine::shadows[1].color)},
        {QStringLiteral("shadow1Radius"), SkyStatusLine::shadows[1].radius},
        {QStringLiteral("shadow1Y"), SkyStatusLine::shadows[1].y},
        // Animation A: ease-in-out 0.2 s under reduce motion, else springUI.
        {QStringLiteral("useSpring"), !reduceMotion},
        {QStringLiteral("easeDuration"), SkyMotionTokens::ms(SkyStatusLine::reducedSeconds)},
        // The word's swap runs for the spring's response when motion is allowed.
        {QStringLiteral("transitionDuration"),
         SkyMotionTokens::ms(reduceMotion ? SkyStatusLine::reducedSeconds
                                          : SkyMotion::springUI.response)}};
    // The plain spring keys belong to the status line's main animation. They are filled even under
    // reduce motion; QML has to look at useSpring before using them.
    map.insert(springMap(SkyMotion::springUI.response, SkyMotion::springUI.damping));
    // The rolling characters have a spring of their own. Merging it whole would overwrite the main
    // spring's values, so its parts are copied under roll names. The mass is not copied: QML gets
    // only spring, damping and epsilon for the roll.
    const auto roll = springMap(SkyStatusLine::rollResponse, SkyStatusLine::rollDamping);
    map.insert(QStringLiteral("rollSpring"), roll.value(QStringLiteral("spring")));
    map.insert(QStringLiteral("rollDamping"), roll.value(QStringLiteral("damping")));
    map.insert(QStringLiteral("rollEpsilon"), roll.value(QStringLiteral("epsilon")));
    map.insert(QStringLiteral("rolls"), !reduceMotion);
    return map;
}

// Boxes each flag as a QVariant, keeping the order, because QML reads a QVariantList as an array
// of booleans. The decision which characters roll is made wholly in SkyStatusLine.
QVariantList SkyLooks::rollingCharacters(const QString& from, const QString& to) const {
    QVariantList flags;
    for (bool rolls : SkyStatusLine::rollingCharacters(from, to)) flags.append(rolls);
    return flags;
}

namespace {

// Text that names no phase counts as off, without a warning. The orb methods that take a phase as
// text read it through here, so a bad name gives the same phase in the drawing, the ripple and the
// spoken value.
SunSwitchPhase phaseOf(const QString& text) {
    return fromRawValue<SunSwitchPhase>(text).value_or(SunSwitchPhase::off);
}

QVariantMap lightMap(const ScanFace::Light& light, bool dimmed) {
    const double k = ScanFace::strength(ScanFace::power(dimmed));
    return {{QStringLiteral("position"), light.position},
            {QStringLiteral("falling"), light.falling},
            {QStringLiteral("k"), k},
            {QStringLiteral("trail"), SkyInk::gold.withOpacity(0.34 * k).toQColor()},
            {QStringLiteral("clear"), SkyInk::gold.withOpacity(0).toQColor()},
            {QStringLiteral("bar"), SkyColor{1.0, 0.95, 0.84, k}.toQColor()},
            {QStringLiteral("barClear"), SkyColor{1.0, 0.95, 0.84, 0}.toQColor()},
            {QStringLiteral("glow1"), SkyInk::gold.withOpacity(0.95 * k).toQColor()},
            {QStringLiteral("glow2"), SkyInk::gold.withOpacity(0.55 * k).toQColor()},
            {QStringLiteral("cornerWidth"), ScanFace::cornerWidth},
            {QStringLiteral("cornerShadow"), ScanFace::cornerShadow.toQColor()},
            {QStringLiteral("cornerShadowRadius"), ScanFace::cornerShadowRadius},
            {QStringLiteral("cornerShadowY"), ScanFace::cornerShadowY},
            {QStringLiteral("barInset"), ScanFace::barInset},
            {QStringLiteral("barHeight"), ScanFace::barHeight},
            {QStringLiteral("trailInset"), ScanFace::trailInset},
            {QStringLiteral("trailHeight"), ScanFace::trailHeight},
            {QStringLiteral("trailShift"), ScanFace::trailShift},
            {QStringLiteral("trailBlur"), ScanFace::trailBlur},
            {QStringLiteral("barGlowRadius"), ScanFace::barGlowRadius},
            {QStringLiteral("barWideGlowRadius"), ScanFace::barWideGlowRadius}};
}

}  // namespace

// Phase and dimmed shape both the ring and the glyph, while reduceMotion reaches the glyph and the
// phase and glyph durations but not the ring. The spin, breathe, ripple and pulse durations ignore
// it, so QML must decide by itself whether those animations run; for the glyph's pulse,
// glyphPulses is the answer.
QVariantMap SkyLooks::orb(const QString& phaseText, bool dimmed, bool reduceMotion) const {
    using namespace SkyOrbButton;
    const SunSwitchPhase phase = phaseOf(phaseText);
    const RingLook r = ring(phase, dimmed);
    const GlyphLook g = glyph(phase, dimmed, reduceMotion);
    // A gradient stop is a pair, which QML cannot take apart, so each becomes a small map with a
    // position and a colour. The order of the stops is kept.
    const QGradientStops arc = busyArcConicalStops();
    QVariantList arcStops;
    for (const auto& [position, color] : arc)
        arcStops.append(
            QVariantMap{{QStringLiteral("position"), position}, {QStringLiteral("color"), color}});
    // The arc's length is stored as a fraction of the circle and handed over in degrees: a trim of
    // 0.25 would give a sweep of 90.
    QVariantMap map{
        {QStringLiteral("diameter"), SkyOrbButton::diameter},
        {QStringLiteral("frame"), SkyOrbButton::frame},
        {QStringLiteral("ringBox"), ringBox},
        {QStringLiteral("trackWidth"), trackWidth},
        {QStringLiteral("trackColor"), qt(trackColor)},
        {QStringLiteral("busyArcWidth"), busyArcWidth},
        {QStringLiteral("busyArcSweep"), 360 * busyArcTrim},
        {QStringLiteral("busyArcStops"), arcStops},
        {QStringLiteral("busyArcOpacity"), r.busyArcOpacity},
        {QStringLiteral("busyArcShadow"), qt(r.busyArcShadow)},
        {QStringLiteral("busyArcShadowRadius"), busyArcShadowRadius},
        {QStringLiteral("onRingWidth"), onRingWidth},
        {QStringLiteral("onRingTrim"), r.onRingTrim},
        {QStringLiteral("onRingOpacity"), r.onRingOpacity},
        {QStringLiteral("onRingColor"), qt(r.onRingColor)},
        {QStringLiteral("onRingShadow"), qt(r.onRingShadow)},
        {QStringLiteral("onRingShadowRadius"), onRingShadowRadius},
        {QStringLiteral("glyphSize"), glyphSize},
        {QStringLiteral("glyphColor"), qt(g.color)},
        {QStringLiteral("glyphShadow"), qt(g.shadow)},
        {QStringLiteral("glyphShadowRadius"), glyphShadowRadius},
        {QStringLiteral("glyphShadowY"), glyphShadowY},
        {QStringLiteral("glyphPulses"), g.pulses},
        {QStringLiteral("disabledOpacity"), disabledOpacity},
        {QStringLiteral("failedSaturation"), failedSaturation},
        {QStringLiteral("phaseDuration"), SkyMotionTokens::ms(phaseSeconds(reduceMotion))},
        {QStringLiteral("glyphDuration"), SkyMotionTokens::ms(glyphSeconds(reduceMotion))},
        {QStringLiteral("spinDuration"), SkyMotionTokens::ms(spinSeconds)},
        {QStringLiteral("breatheDuration"), SkyMotionTokens::ms(breatheSeconds)},
        {QStringLiteral("rippleDuration"), SkyMotionTokens::ms(SunGlass::rippleSeconds)},
        {QStringLiteral("pulseLow"), pulseLow},
        {QStringLiteral("pulseDuration"), SkyMotionTokens::ms(pulseSeconds)},
        {QStringLiteral("scanSide"), ScanFace::side},
        {QStringLiteral("scanCornerWidth"), ScanFace::cornerWidth}};
    return map;
}

// Starts from the spring's keys and adds the scale of the pressed orb, so one map describes both
// where the press goes and how it moves.
QVariantMap SkyLooks::orbPress() const {
    using namespace SkyOrbButton;
    QVariantMap map = springMap(pressResponse, pressDamping);
    map.insert(QStringLiteral("pressedScale"), pressedScale);
    return map;
}

// Forwards to the orb's own hit test, so that QML's clickable area follows the C++ shape. The
// point and the side must be in the same coordinates.
bool SkyLooks::orbHits(double x, double y, double side) const {
    return SkyOrbButton::hits({x, y}, side);
}

// Computes the next count from the old one and the change of phase, and stores nothing. The caller
// keeps the result and passes it back at the next change; losing it restarts the count. An unknown
// phase name counts as off, so it can look like a switch from or to off.
int SkyLooks::nextRipple(const QString& from, const QString& to, int ripple) const {
    return SkyOrbButton::nextRipple(phaseOf(from), phaseOf(to), ripple);
}

bool SkyLooks::showsRipple(int ripple, bool reduceMotion) const {
    return SkyOrbButton::showsRipple(ripple, reduceMotion);
}

// Only the exact text scan, in lower case, selects the scan face; anything else is read as power.
// orbValue() applies the same test, and the two must stay alike, or a screen reader would hear the
// label of one face with the value of the other.
QString SkyLooks::orbLabel(const QString& face) const {
    return SkyOrbButton::accessibilityLabel(face == u"scan" ? SkyOrbButton::Face::scan
                                                            : SkyOrbButton::Face::power);
}

QString SkyLooks::orbValue(const QString& face, const QString& phase) const {
    return SkyOrbButton::accessibilityValue(
        face == u"scan" ? SkyOrbButton::Face::scan : SkyOrbButton::Face::power, phaseOf(phase));
}

// Takes milliseconds since the epoch, as JavaScript's Date gives them, turns them into seconds and
// moves the zero point by referenceDateOffset. For example, 1500 ms become 1.5 s before the offset
// is taken off. The light depends on the time passed in and not on earlier calls, so skipped
// frames cause no drift and two scans given the same time show the same light.
QVariantMap SkyLooks::scanLight(double epochMilliseconds, bool dimmed) const {
    return lightMap(ScanFace::light(epochMilliseconds / 1000.0 - ScanFace::referenceDateOffset),
                    dimmed);
}

// The resting counterpart of scanLight(): the light is a constant, so there is no time to pass. It
// has the same keys, so an item can switch between the two maps without other changes.
QVariantMap SkyLooks::scanStill(bool dimmed) const {
    return lightMap(ScanFace::stillLight, dimmed);
}

// The square starts at 0, 0, so the path is in the coordinates of an item with that side. It is
// plain path text and must be asked for again when the side changes.
QString SkyLooks::viewfinder(double side) const {
    return ScanFace::viewfinderCorners(QRectF(0, 0, side, side));
}

// Centre and radius both come from the box: a box of 100 gives the centre 50, 50 and a radius of
// 50. The start is fixed at 0 and only the sweep varies, so any turning has to be done by the item
// that shows the path.
QString SkyLooks::busyArc(double box, double width, double sweep) const {
    return SkyOrbButton::roundCappedArc(QPointF(box / 2, box / 2), box / 2, width, 0, sweep);
}

// Gives one end of the ripple, chosen by run; asking for both values yields the two states to
// animate between. The duration is the same constant that orb() returns as rippleDuration, which
// keeps the two maps in step.
QVariantMap SkyLooks::ripple(bool run) const {
    const auto look = SunGlass::ripple(run);
    return {{QStringLiteral("lineWidth"), look.lineWidth},
            {QStringLiteral("scale"), look.scale},
            {QStringLiteral("opacity"), look.opacity},
            {QStringLiteral("color"), qt(SkyInk::gold)},
            {QStringLiteral("duration"), SkyMotionTokens::ms(SunGlass::rippleSeconds)}};
}

// The placement already accounts for reduceMotion, and useSpring tells QML which timing to apply:
// the rise spring, or riseDuration when motion is reduced. Both sets are present in either case.
// The breathing takes its duration from the orb, so the sun and the orb keep one rhythm.
QVariantMap SkyLooks::skySun(bool risen, bool reduceMotion, double diameter) const {
    const auto placed = SkySun::placement(risen, reduceMotion, diameter);
    QVariantMap map{
        {QStringLiteral("side"), SkySun::side(diameter)},
        {QStringLiteral("ripple"), SkySun::rippleFactor * diameter},
        {QStringLiteral("scale"), placed.scale},
        {QStringLiteral("y"), placed.y},
        {QStringLiteral("opacity"), placed.opacity},
        {QStringLiteral("useSpring"), !reduceMotion},
        {QStringLiteral("riseDuration"), SkyMotionTokens::ms(SkySun::reducedRiseSeconds)},
        {QStringLiteral("breatheDelay"), SkyMotionTokens::ms(SkySun::breatheDelaySeconds)},
        {QStringLiteral("breatheDuration"), SkyMotionTokens::ms(SkyOrbButton::breatheSeconds)}};
    // The rise spring's values get a prefix, except epsilon, which keeps its plain name; QML must
    // read it as epsilon and not as riseEpsilon. The mass is left out.
    const auto rise = springMap(SkySun::riseResponse, SkySun::riseDamping);
    map.insert(QStringLiteral("riseSpring"), rise.value(QStringLiteral("spring")));
    map.insert(QStringLiteral("riseDamping"), rise.value(QStringLiteral("damping")));
    map.insert(QStringLiteral("epsilon"), rise.value(QStringLiteral("epsilon")));
    return map;
}

// Each glow's opacity is folded into its colour, so QML must not apply it a second time. The
// opacity of the dots stays a separate number, which lets it be animated without touching the
// colour.
QVariantMap SkyLooks::wordmark(double width, bool lit) const {
    const auto look = VeskWordmark::look(width, lit);
    QVariantList dots;
    // Wrapped explicitly because QPointF has no implicit conversion that append() could use here;
    // QML then sees a point with x and y.
    for (const QPointF& dot : look.dotCentres) dots.append(QVariant::fromValue(dot));
    return {
        {QStringLiteral("width"), look.width},
        {QStringLiteral("height"), look.height},
        {QStringLiteral("strokeWidth"), look.strokeWidth},
        {QStringLiteral("dotDiameter"), look.dotDiameter},
        {QStringLiteral("dots"), dots},
        {QStringLiteral("dotOpacity"), look.dotOpacity},
        {QStringLiteral("gold"), qt(VeskWordmark::sunGold)},
        {QStringLiteral("innerGlow"), qt(VeskWordmark::sunGold.withOpacity(look.innerGlowOpacity))},
        {QStringLiteral("innerGlowRadius"), look.innerGlowRadius},
        {QStringLiteral("outerGlow"), qt(VeskWordmark::sunGold.withOpacity(look.outerGlowOpacity))},
        {QStringLiteral("outerGlowRadius"), look.outerGlowRadius},
        {QStringLiteral("letterShadow"), qt(look.letterShadow)},
        {QStringLiteral("letterShadowRadius"), look.letterShadowRadius},
        {QStringLiteral("letterShadowY"), look.letterShadowY}};
}

QString SkyLooks::letters(double width, double height) const {
    return VeskLetters::svgPath(QRectF(0, 0, width, height));
}

// A part number that names no letter gives an empty string, so nothing is drawn and no error is
// raised. For a valid part the rectangle is built from the given size just as in letters().
QString SkyLooks::letter(int part, double width, double height) const {
    const auto found = VeskLetter::fromRawValue(part);
    return found ? VeskLetters::svgPath(*found, QRectF(0, 0, width, height)) : QString();
}

// Like the other outlines here, the path begins at 0, 0 and knows nothing of where its item sits;
// a resized item needs a new path.
QString SkyLooks::roundedRect(double width, double height, double radius) const {
    return SkyShapes::roundedRect(QRectF(0, 0, width, height), radius);
}

// Needs the line width as well as the size and radius, because the outline depends on it. Stroke
// the result with that same width.
QString SkyLooks::insideBorder(double width, double height, double radius, double lineWidth) const {
    return SkyShapes::insideBorder(QRectF(0, 0, width, height), radius, lineWidth);
}

QString SkyLooks::symbol(const QString& name, double size) const {
    return SkySymbols::path(name, size);
}

// The stroke depends on the symbol's size as well as its weight, so pass the size that was given
// to symbol(), or line and outline will not match.
double SkyLooks::symbolStroke(double size, int weight) const {
    return SkySymbols::strokeWidth(size, weight);
}

// The same token as the fallback entry of material(), for callers that need only the colour; both
// read it from SkyGlass and so cannot differ.
QColor SkyLooks::materialFallback() const {
    return SkyGlass::ultraThinFallback.toQColor();
}

QVariantMap SkyLooks::material() const {
    return {{QStringLiteral("fallback"), qt(SkyGlass::ultraThinFallback)},
            {QStringLiteral("blurRadius"), SkyGlass::materialBlur},
            {QStringLiteral("frost"), qt(SkyGlass::materialFrost)}};
}

// Looks the key up in the QueltDesign context; when no translation is found, Qt returns the key
// itself, so a missing entry appears on screen as its key. The key is known only at run time, so
// lupdate cannot collect it from this call. The temporary UTF-8 buffer lives until translate()
// returns, which is long enough.
QString SkyLooks::text(const QString& key) const {
    return QCoreApplication::translate("QueltDesign", key.toUtf8().constData());
}

}  // namespace quelt::design
