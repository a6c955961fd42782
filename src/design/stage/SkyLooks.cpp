/*
 * Turns values and rules kept by the controls, orb, shapes and tokens code into forms QML can
 * read: look structs, QColor, durations in milliseconds and SVG path strings. No call leaves state
 * behind, so there is no order of calls to keep; a component asks again when an argument such as
 * its size changes. The scan light's two entry points share one helper that fills their look. The
 * display texts come from the application's translations.
 */
#include "stage/SkyLooks.h"

#include "controls/GlassControls.h"
#include "controls/GlassSwitchRow.h"
#include "controls/SkyStatusLine.h"
#include "controls/SkySymbols.h"
#include "orb/SkyOrbButton.h"
#include "shapes/SkyGlass.h"
#include "shapes/SkyShapes.h"
#include "shapes/VeskLetters.h"
#include "tokens/SkyInk.h"
#include "tokens/SkyMotionTokens.h"
#include "tokens/SkySpring.h"

#include <QCoreApplication>

namespace quelt::design {

// Copied member by member: the three inks pass through toQColor, the rest go over as they are. A
// member added to GlassNoticeLook keeps its default here until a line sets it.
GlassNoticeLook SkyLooks::notice() {
    const auto look = GlassControls::notice();
    GlassNoticeLook made;
    made.spacing = look.spacing;
    made.headerSpacing = look.headerSpacing;
    made.symbolSize = look.symbolSize;
    made.symbolWeight = look.symbolWeight;
    made.symbolInk = look.symbolInk.toQColor();
    made.titleInk = look.titleInk.toQColor();
    made.textInk = look.textInk.toQColor();
    made.padding = look.padding;
    made.cornerRadius = look.cornerRadius;
    made.isRaised = look.isRaised;
    return made;
}

SwitchRowLook SkyLooks::switchRow() {
    SwitchRowLook made;
    made.spacing = GlassSwitchRow::spacing;
    made.verticalInset = GlassSwitchRow::verticalInset;
    made.pressedOpacity = RowPressStyle::pressedOpacity;
    // The press time is held in seconds, while QML durations count milliseconds.
    made.pressDuration = SkyMotionTokens::ms(RowPressStyle::seconds);
    return made;
}

// The press is designed as a response and a damping; animation() turns that pair into the spring,
// damping, mass and epsilon that QML's SpringAnimation takes. The damping handed to QML is
// therefore the converted one, not SkyOrbButton::pressDamping itself, and the four belong
// together: changing one alone gives another motion.
OrbPressLook SkyLooks::orbPress() {
    const auto spring =
        SkySpring{SkyOrbButton::pressResponse, SkyOrbButton::pressDamping}.animation();
    OrbPressLook made;
    made.pressedScale = SkyOrbButton::pressedScale;
    made.spring = spring.spring;
    made.damping = spring.damping;
    made.mass = spring.mass;
    made.epsilon = spring.epsilon;
    return made;
}

SkyMaterialLook SkyLooks::material() {
    SkyMaterialLook made;
    made.fallback = SkyGlass::ultraThinFallback.toQColor();
    made.blurRadius = SkyGlass::materialBlur;
    made.frost = SkyGlass::materialFrost.toQColor();
    return made;
}

double SkyLooks::rowPressOpacity(bool isPressed) const {
    return RowPressStyle::opacity(isPressed);
}

// Copies the flags in order into a QList<bool>, a sequence type that QML can index.
QList<bool> SkyLooks::rollingCharacters(const QString& from, const QString& to) const {
    QList<bool> flags;
    for (bool rolls : SkyStatusLine::rollingCharacters(from, to)) flags.append(rolls);
    return flags;
}

bool SkyLooks::orbHits(double x, double y, double side) const {
    return SkyOrbButton::hits({x, y}, side);
}

// The ripple count lives with the caller: it goes in, and the count to keep comes back. Both
// phases are first converted from the QML enum to the orb's own type.
int SkyLooks::nextRipple(SkyPhase::Phase from, SkyPhase::Phase to, int ripple) const {
    return SkyOrbButton::nextRipple(SkyPhase::toSwitch(from), SkyPhase::toSwitch(to), ripple);
}

bool SkyLooks::showsRipple(int ripple, bool reduceMotion) const {
    return SkyOrbButton::showsRipple(ripple, reduceMotion);
}

QString SkyLooks::orbLabel(SkyOrbFace::Face face) const {
    return SkyOrbButton::accessibilityLabel(SkyOrbFace::toOrb(face));
}

QString SkyLooks::orbValue(SkyOrbFace::Face face, SkyPhase::Phase phase) const {
    return SkyOrbButton::accessibilityValue(SkyOrbFace::toOrb(face), SkyPhase::toSwitch(phase));
}

namespace {

// Builds the whole look from where the light is and how strong it is. The strength k scales the
// opacity of the trail, the bar and both glows together, so dimming keeps their proportions: at k
// = 0.5 they get 0.17, 0.5, 0.475 and 0.275. The corner values do not depend on k.
ScanLightLook lightLook(const ScanFace::Light& light, bool dimmed) {
    const double k = ScanFace::strength(ScanFace::power(dimmed));
    ScanLightLook made;
    made.position = light.position;
    made.falling = light.falling;
    made.k = k;
    made.trail = SkyInk::gold.withOpacity(0.34 * k).toQColor();
    // The clear twin of the trail keeps the gold and drops only the opacity, so a blend between
    // the two fades without passing through another colour; barClear does the same for the bar.
    made.clear = SkyInk::gold.withOpacity(0).toQColor();
    made.bar = SkyColor{1.0, 0.95, 0.84, k}.toQColor();
    made.barClear = SkyColor{1.0, 0.95, 0.84, 0}.toQColor();
    made.glow1 = SkyInk::gold.withOpacity(0.95 * k).toQColor();
    made.glow2 = SkyInk::gold.withOpacity(0.55 * k).toQColor();
    made.cornerWidth = ScanFace::cornerWidth;
    made.cornerShadow = ScanFace::cornerShadow.toQColor();
    made.cornerShadowRadius = ScanFace::cornerShadowRadius;
    made.cornerShadowY = ScanFace::cornerShadowY;
    made.barInset = ScanFace::barInset;
    made.barHeight = ScanFace::barHeight;
    made.trailInset = ScanFace::trailInset;
    made.trailHeight = ScanFace::trailHeight;
    made.trailShift = ScanFace::trailShift;
    made.trailBlur = ScanFace::trailBlur;
    made.barGlowRadius = ScanFace::barGlowRadius;
    made.barWideGlowRadius = ScanFace::barWideGlowRadius;
    return made;
}

}  // namespace

// Milliseconds become seconds first, because referenceDateOffset is subtracted in seconds: 2500 ms
// enters as 2.5. The offset moves the count from the 1970 epoch to the one ScanFace::light works
// with.
ScanLightLook SkyLooks::scanLight(double epochMilliseconds, bool dimmed) const {
    return lightLook(ScanFace::light(epochMilliseconds / 1000.0 - ScanFace::referenceDateOffset),
                     dimmed);
}

// Uses one fixed light instead of the clock, so repeated calls give the same look; dimmed still
// changes its strength.
ScanLightLook SkyLooks::scanStill(bool dimmed) const {
    return lightLook(ScanFace::stillLight, dimmed);
}

// Only the line width, scale and opacity depend on run; the colour and the duration are the same
// for both values, so an animation between the two looks has one fixed length.
SunRippleLook SkyLooks::ripple(bool run) const {
    const auto look = SunGlass::ripple(run);
    SunRippleLook made;
    made.lineWidth = look.lineWidth;
    made.scale = look.scale;
    made.opacity = look.opacity;
    made.color = SkyInk::gold.toQColor();
    made.duration = SkyMotionTokens::ms(SunGlass::rippleSeconds);
    return made;
}

// The stroke, dots, glows and shadow all come from one look for this width and lit state, so they
// must be taken from the same call. Both glows are the dots' gold at opacities of their own.
VeskWordmarkLook SkyLooks::wordmark(double width, bool lit) const {
    const auto look = VeskWordmark::look(width, lit);
    VeskWordmarkLook made;
    made.width = look.width;
    made.height = look.height;
    made.strokeWidth = look.strokeWidth;
    made.dotDiameter = look.dotDiameter;
    made.dots = look.dotCentres;
    made.dotOpacity = look.dotOpacity;
    made.gold = VeskWordmark::sunGold.toQColor();
    made.innerGlow = VeskWordmark::sunGold.withOpacity(look.innerGlowOpacity).toQColor();
    made.innerGlowRadius = look.innerGlowRadius;
    made.outerGlow = VeskWordmark::sunGold.withOpacity(look.outerGlowOpacity).toQColor();
    made.outerGlowRadius = look.outerGlowRadius;
    made.letterShadow = look.letterShadow.toQColor();
    made.letterShadowRadius = look.letterShadowRadius;
    made.letterShadowY = look.letterShadowY;
    return made;
}

// The outline is made in a square with its corner at 0, 0, so the path is in the item's own
// coordinates. The other rectangle outlines below follow the same rule.
QString SkyLooks::viewfinder(double side) const {
    return ScanFace::viewfinderCorners(QRectF(0, 0, side, side));
}

// The centre and the radius are both half the box: a box of 40 gives the centre (20, 20) and the
// radius 20. The width is passed on separately and is not taken off that radius.
QString SkyLooks::busyArc(double box, double width, double sweep) const {
    return SkyOrbButton::roundCappedArc(QPointF(box / 2, box / 2), box / 2, width, 0, sweep);
}

QString SkyLooks::letters(double width, double height) const {
    return VeskLetters::svgPath(QRectF(0, 0, width, height));
}

// A part number that matches no letter gives an empty string, hence an empty outline; found is
// dereferenced only after that check.
QString SkyLooks::letter(int part, double width, double height) const {
    const auto found = VeskLetter::fromRawValue(part);
    return found ? VeskLetters::svgPath(*found, QRectF(0, 0, width, height)) : QString();
}

QString SkyLooks::roundedRect(double width, double height, double radius) const {
    return SkyShapes::roundedRect(QRectF(0, 0, width, height), radius);
}

QString SkyLooks::insideBorder(double width, double height, double radius, double lineWidth) const {
    return SkyShapes::insideBorder(QRectF(0, 0, width, height), radius, lineWidth);
}

QString SkyLooks::symbol(const QString& name, double size) const {
    return SkySymbols::path(name, size);
}

double SkyLooks::symbolStroke(double size, int weight) const {
    return SkySymbols::strokeWidth(size, weight);
}

bool SkyLooks::symbolFilled(const QString& name) const {
    return SkySymbols::isFilled(name);
}

// Empty parts are dropped before joining, so no stray comma is read out: "A", "" and "B" give "A,
// B". A part of spaces alone counts as text and stays; with nothing left the result is empty.
QString SkyLooks::spoken(const QStringList& parts) {
    QStringList said;
    for (const QString& part : parts)
        if (!part.isEmpty()) said.append(part);
    return said.join(QLatin1String(", "));
}

// The key is itself the source text, so a key without a translation comes back unchanged. The
// context name must match the one in the translation files. The UTF-8 buffer is a temporary that
// lives until translate returns, which is long enough for the pointer into it.
QString SkyLooks::text(const QString& key) const {
    return QCoreApplication::translate("QueltDesign", key.toUtf8().constData());
}

}  // namespace quelt::design
