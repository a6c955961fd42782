/*
 * Creates one shared object for each shipped palette on first request and maps a palette value
 * back to its object. The objects are never deleted, so their pointers stay valid while the
 * program runs.
 */
#include "tokens/SkyPaletteObject.h"

#include <QQmlEngine>

namespace quelt::design {

namespace {

SkyPaletteObject* shared(SkyPaletteObject* object) {
    // QML may take ownership of a parentless object returned from an invokable method and collect
    // it, which would leave the static pointer dangling.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

}  // namespace

SkyPaletteObject::SkyPaletteObject(const SkyPalette& palette, QString theme)
    : palette_(palette), theme_(std::move(theme)) {}

SkyPaletteObject* SkyPaletteObject::forLight() {
    static SkyPaletteObject* object =
        shared(new SkyPaletteObject(SkyPalette::light(), QStringLiteral("light")));
    return object;
}

SkyPaletteObject* SkyPaletteObject::forDark() {
    static SkyPaletteObject* object =
        shared(new SkyPaletteObject(SkyPalette::dark(), QStringLiteral("dark")));
    return object;
}

SkyPaletteObject* SkyPaletteObject::forNote() {
    static SkyPaletteObject* object =
        shared(new SkyPaletteObject(SkyPalette::notePalette(), QStringLiteral("note")));
    return object;
}

SkyPaletteObject* SkyPaletteObject::forPalette(const SkyPalette& palette) {
    if (palette == SkyPalette::notePalette()) return forNote();
    if (palette == SkyPalette::dark()) return forDark();
    // Also reached by a palette that equals none of the shipped ones.
    return forLight();
}

QColor SkyPaletteObject::colorNamed(const QString& name) const {
    const auto color = palette_.color(name);
    return color ? color->toQColor() : QColor(Qt::transparent);
}

}  // namespace quelt::design
