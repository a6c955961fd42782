/*
 * Answers QML's questions about how a control looks: a method takes the control's state and the
 * user's settings as plain values, has a design type work out the look, and flattens it into a
 * QVariantMap or returns a single value. Nothing is kept between calls, so QML has to call again
 * when an argument changes. The map keys are the contract with QML: a renamed or missing one reads
 * there as undefined and is no compile error. Colours go through qt(), and spring numbers through
 * springMap().
 */
#include "SkyLooks.h"

#include "GlassControls.h"
#include "GlassSwitchRow.h"
#include "GoldButtonStyle.h"
#include "SkyFace.h"
#include "SkyGlass.h"
#include "SkyMotionTokens.h"
#include "SkyShapes.h"
#include "SkyStatusLine.h"
#include "SkySymbols.h"
#include "SkyType.h"

#include <QCoreApplication>
#include <QVariantList>

namespace quelt::design {

namespace {

// QML reads a QColor in a map as its own color type, so a SkyColor is converted before it goes in.
QColor qt(const SkyColor& color) { return color.toQColor(); }

// Turns a response and a damping into the numbers a QML SpringAnimation takes, under that type's
// property names. The "damping" that comes out belongs to the converted animation and is not the
// argument passed in.
QVariantMap springMap(double response, double damping) {
    const auto animation = SkySpring{response, damping}.animation();
    return {{QStringLiteral("spring"), animation.spring},
            {QStringLiteral("damping"), animation.damping},
            {QStringLiteral("mass"), animation.mass},
            {QStringLiteral("epsilon"), animation.epsilon}};
}

}  // namespace

QVariantMap SkyLooks::glass(bool isRaised, bool reduceTransparency, bool increasedContrast) const {
    const SkyGlass::Look look = SkyGlass::look(isRaised, reduceTransparency, increasedContrast);
    // The three border colours get a key each, so QML can read them by name without indexing into
    // a list.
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

QVariantMap SkyLooks::face(const QString& face, const QString& textSize) const {
    // The face's raw text must match exactly, case included; an unknown or empty one falls back to
    // body, so QML gets a usable font even for a mistyped name.
    const auto look = SkyFaces::applied(fromRawValue<SkyFace>(face).value_or(SkyFace::body), SkyType::typeSize(textSize));
    return {{QStringLiteral("font"), SkyFaces::qFont(look)},
            {QStringLiteral("size"), look.size},
            {QStringLiteral("tabularDigits"), look.tabularDigits},
            {QStringLiteral("tracking"), look.tracking},
            {QStringLiteral("uppercase"), look.uppercase}};
}

QVariantMap SkyLooks::goldButton(bool isQuiet, bool glow, bool isEnabled, bool isPressed, bool reduceTransparency,
                                 const QString& textSize) const {
    const auto look = GoldButtonStyle::look(isQuiet, glow, isEnabled, isPressed, reduceTransparency,
                                            SkyType::typeSize(textSize));
    // What depends on the state comes from the look, while paddings, minimum height, border width
    // and press time are constants of the style. They share one map so that a button needs a
    // single call. The press time is held in seconds and converted, as QML animations count in
    // milliseconds.
    return {{QStringLiteral("ink"), qt(look.ink)},
            {QStringLiteral("material"), look.material},
            {QStringLiteral("fill"), qt(look.fill)},
            {QStringLiteral("border"), qt(look.border)},
            {QStringLiteral("shadow"), qt(look.shadow)},
            {QStringLiteral("shadowRadius"), look.shadowRadius},
            {QStringLiteral("shadowY"), look.shadowY},
            {QStringLiteral("scale"), look.scale},
            {QStringLiteral("opacity"), look.opacity},
            {QStringLiteral("showsIcon"), look.showsIcon},
            {QStringLiteral("horizontalPadding"), GoldButtonStyle::horizontalPadding},
            {QStringLiteral("verticalPadding"), GoldButtonStyle::verticalPadding},
            {QStringLiteral("minimumHeight"), GoldButtonStyle::minimumHeight},
            {QStringLiteral("borderWidth"), GoldButtonStyle::borderWidth},
            {QStringLiteral("pressDuration"), SkyMotionTokens::ms(GoldButtonStyle::pressSeconds)}};
}

QVariantMap SkyLooks::iconButton(bool isEnabled, bool reduceTransparency, const QString& textSize) const {
    // The pressed state is no argument here, so this map does not change while the button is held
    // down.
    const auto look = GlassControls::iconButton(isEnabled, reduceTransparency, SkyType::typeSize(textSize));
    return {{QStringLiteral("iconSize"), look.iconSize}, {QStringLiteral("iconWeight"), look.iconWeight},
            {QStringLiteral("ink"), qt(look.ink)},       {QStringLiteral("circle"), look.circle},
            {QStringLiteral("hit"), look.hit},           {QStringLiteral("opacity"), look.opacity},
            {QStringLiteral("material"), look.material}, {QStringLiteral("fill"), qt(look.fill)},
            {QStringLiteral("border"), qt(look.border)}};
}

QVariantMap SkyLooks::chip(bool isSelected, bool reduceTransparency) const {
    const auto look = GlassControls::chip(isSelected, reduceTransparency);
    // The text size is taken at DynamicTypeSize::large whatever the user has set: the method has
    // no text size argument, so a chip's label does not grow with the setting.
    return {{QStringLiteral("symbolSize"), look.symbolSize},
            {QStringLiteral("weight"), look.weight},
            {QStringLiteral("spacing"), look.spacing},
            {QStringLiteral("horizontalPadding"), look.horizontalPadding},
            {QStringLiteral("minimumHeight"), look.minimumHeight},
            {QStringLiteral("ink"), qt(look.ink)},
            {QStringLiteral("material"), look.material},
            {QStringLiteral("fill"), qt(look.fill)},
            {QStringLiteral("border"), qt(look.border)},
            {QStringLiteral("textSize"), SkyTextStyles::size(SkyTextStyle::subheadline, DynamicTypeSize::large)}};
}

QVariantMap SkyLooks::notice() const {
    const auto look = GlassControls::notice();
    // The map holds no material or fill; isRaised is handed on as the value glass() takes for its
    // first argument.
    return {{QStringLiteral("spacing"), look.spacing},         {QStringLiteral("headerSpacing"), look.headerSpacing},
            {QStringLiteral("symbolSize"), look.symbolSize},   {QStringLiteral("symbolWeight"), look.symbolWeight},
            {QStringLiteral("symbolInk"), qt(look.symbolInk)}, {QStringLiteral("titleInk"), qt(look.titleInk)},
            {QStringLiteral("textInk"), qt(look.textInk)},     {QStringLiteral("padding"), look.padding},
            {QStringLiteral("cornerRadius"), look.cornerRadius}, {QStringLiteral("isRaised"), look.isRaised}};
}

QVariantMap SkyLooks::switchLook(bool isOn, bool reduceMotion) const {
    const auto look = SwitchLook::look(isOn, reduceMotion);
    // The knob's origin is split into two numbers, so QML can bind and animate x and y separately.
    QVariantMap map{{QStringLiteral("track"), qt(look.track)},
                    {QStringLiteral("knobX"), look.knobOrigin.x()},
                    {QStringLiteral("knobY"), look.knobOrigin.y()},
                    {QStringLiteral("knobColor"), qt(look.knobColor)},
                    {QStringLiteral("knobShadow"), qt(look.knobShadow)},
                    {QStringLiteral("knobShadowRadius"), SwitchLook::knobShadowRadius},
                    {QStringLiteral("knobShadowY"), SwitchLook::knobShadowY},
                    {QStringLiteral("animates"), look.animates},
                    {QStringLiteral("trackWidth"), SwitchLook::trackWidth},
                    {QStringLiteral("trackHeight"), SwitchLook::trackHeight},
                    {QStringLiteral("knob"), SwitchLook::knob}};
    // Inserting a map overwrites equal keys, so the entries above must not use "spring",
    // "damping", "mass" or "epsilon". The spring is added even when "animates" is false; QML has
    // to look at that flag first.
    map.insert(springMap(SwitchLook::springResponse, SwitchLook::springDamping));
    return map;
}

QVariantMap SkyLooks::switchRow() const {
    return {{QStringLiteral("spacing"), GlassSwitchRow::spacing},
            {QStringLiteral("verticalInset"), GlassSwitchRow::verticalInset},
            {QStringLiteral("pressedOpacity"), RowPressStyle::pressedOpacity},
            {QStringLiteral("pressDuration"), SkyMotionTokens::ms(RowPressStyle::seconds)}};
}

// The opacity for one state as a bare number; switchRow() gives the pressed value and the duration
// for an animation.
double SkyLooks::rowPressOpacity(bool isPressed) const { return RowPressStyle::opacity(isPressed); }

QVariantMap SkyLooks::statusLine(const QString& textSize, bool reduceMotion) const {
    const DynamicTypeSize size = SkyType::typeSize(textSize);
    // The word scales along with title2 and the clock with body, so the two need not grow at the
    // same rate. Only the scaled sizes reach the map; weight, design and the last flag stay behind
    // in these fonts.
    const auto wordFont = SkyScaledFont{SkyStatusLine::wordSize, 600, SkyScaledFont::Design::standard,
                                        SkyTextStyle::title2, false};
    const auto clockFont = SkyScaledFont{SkyStatusLine::clockSize, 600, SkyScaledFont::Design::standard,
                                         SkyTextStyle::body, true};
    // A text size without a line limit gives the largest int, which is how a QML Text expresses
    // "no limit" in maximumLineCount. With reduced motion, useSpring is false and
    // transitionDuration equals easeDuration; otherwise it follows the response of springUI, so
    // the word's swap and the spring keep the same pace.
    QVariantMap map{{QStringLiteral("height"), SkyStatusLine::height},
                    {QStringLiteral("spacing"), SkyStatusLine::spacing},
                    {QStringLiteral("wordSize"), wordFont.scaledSize(size)},
                    {QStringLiteral("wordTracking"), SkyStatusLine::wordTracking},
                    {QStringLiteral("wordLines"), SkyLines{1}.lineLimit(size).value_or(std::numeric_limits<int>::max())},
                    {QStringLiteral("wordMinimumScale"), SkyShrink{SkyStatusLine::wordShrink}.minimumScale(size)},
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
                     SkyMotionTokens::ms(reduceMotion ? SkyStatusLine::reducedSeconds : SkyMotion::springUI.response)}};
    // The spring's numbers are there under reduced motion too, so "useSpring" decides and not the
    // presence of these keys.
    map.insert(springMap(SkyMotion::springUI.response, SkyMotion::springUI.damping));
    return map;
}

// The rectangle starts at 0,0, so the path is in the item's own coordinates and QML does the
// placing.
QString SkyLooks::roundedRect(double width, double height, double radius) const {
    return SkyShapes::roundedRect(QRectF(0, 0, width, height), radius);
}

// Width, height and radius are passed on unreduced, with the line width beside them; a caller
// should not inset them beforehand.
QString SkyLooks::insideBorder(double width, double height, double radius, double lineWidth) const {
    return SkyShapes::insideBorder(QRectF(0, 0, width, height), radius, lineWidth);
}

QString SkyLooks::symbol(const QString& name, double size) const { return SkySymbols::path(name, size); }

// The stroke depends on the size as well as the weight, so it should be asked for with the same
// size as the path from symbol().
double SkyLooks::symbolStroke(double size, int weight) const { return SkySymbols::strokeWidth(size, weight); }

QColor SkyLooks::materialFallback() const { return SkyGlass::ultraThinFallback.toQColor(); }

QString SkyLooks::text(const QString& key) const {
    // The key is the source text itself and comes back unchanged when no translation is found.
    // Placeholders are not filled in: "%lld мс" returns with its %lld. The temporary UTF-8 bytes
    // live until the call has returned, which is long enough for the pointer.
    return QCoreApplication::translate("QueltDesign", key.toUtf8().constData());
}

}  // namespace quelt::design
