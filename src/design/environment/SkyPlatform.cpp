/*
 * Holds the current appearance settings in one shared object and tells listeners when they change.
 * Start values come from environment variables, read in the constructor and again on reset; later
 * writes pass through setters that share a single changed signal. The text setters parse a raw
 * value first and then take the same typed path.
 */
#include "environment/SkyPlatform.h"

#include <QQmlEngine>

namespace quelt::design {

namespace {

bool flag(const char* name) {
    // An unset variable yields an empty array and so reads as false; " Yes " is trimmed and
    // lowered to "yes" and reads as true.
    const QByteArray value = qgetenv(name).trimmed().toLower();
    return value == "1" || value == "true" || value == "yes" || value == "on";
}

}  // namespace

SkyPlatform::SkyPlatform() {
    readEnvironment();
}

SkyPlatform* SkyPlatform::instance() {
    static SkyPlatform* platform = new SkyPlatform;
    return platform;
}

SkyPlatform* SkyPlatform::create(QQmlEngine*, QJSEngine*) {
    SkyPlatform* platform = instance();
    // Without this the engine would own the singleton and delete it on its own destruction,
    // leaving the static pointer in instance() dangling for C++ and other engines.
    QQmlEngine::setObjectOwnership(platform, QQmlEngine::CppOwnership);
    return platform;
}

void SkyPlatform::readEnvironment() {
    colorScheme_ =
        fromRawValue<SkyColorScheme>(QString::fromLocal8Bit(qgetenv("QUELT_SKY_COLOR_SCHEME")))
            .value_or(SkyColorScheme::light);
    increasedContrast_ = flag("QUELT_SKY_INCREASED_CONTRAST");
    reduceMotion_ = flag("QUELT_SKY_REDUCE_MOTION");
    reduceTransparency_ = flag("QUELT_SKY_REDUCE_TRANSPARENCY");
    textSize_ =
        fromRawValue<DynamicTypeSize>(QString::fromLocal8Bit(qgetenv("QUELT_SKY_TEXT_SIZE")))
            .value_or(DynamicTypeSize::large);
}

void SkyPlatform::reset() {
    readEnvironment();
    // Emitted even when the values come out the same, unlike in the setters.
    emit changed();
}

void SkyPlatform::setColorScheme(SkyColorScheme value) {
    if (value == colorScheme_) return;
    colorScheme_ = value;
    emit changed();
}

void SkyPlatform::setIncreasedContrast(bool value) {
    if (value == increasedContrast_) return;
    increasedContrast_ = value;
    emit changed();
}

void SkyPlatform::setReduceMotion(bool value) {
    if (value == reduceMotion_) return;
    reduceMotion_ = value;
    emit changed();
}

void SkyPlatform::setReduceTransparency(bool value) {
    if (value == reduceTransparency_) return;
    reduceTransparency_ = value;
    emit changed();
}

void SkyPlatform::setTextSize(DynamicTypeSize value) {
    if (value == textSize_) return;
    textSize_ = value;
    emit changed();
}

void SkyPlatform::setColorSchemeText(const QString& text) {
    setColorScheme(fromRawValue<SkyColorScheme>(text).value_or(SkyColorScheme::light));
}

void SkyPlatform::setTextSizeText(const QString& text) {
    setTextSize(fromRawValue<DynamicTypeSize>(text).value_or(DynamicTypeSize::large));
}

}  // namespace quelt::design
