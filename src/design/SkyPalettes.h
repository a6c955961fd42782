// The shipped palettes and shadow sets for QML, as the singleton `SkyPalettes`.
#pragma once

#include "SkyPaletteObject.h"
#include "SkyShadowSetObject.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quelt::design {

// Gives QML one place to reach the palettes and shadow sets, forwarding to static functions of
// their own types and holding no state itself. The properties are CONSTANT and have no change
// signal, so a binding does not follow a theme change by itself: QML has to choose between the
// light and dark ones.
class SkyPalettes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(quelt::design::SkyPaletteObject* light READ light CONSTANT)
    Q_PROPERTY(quelt::design::SkyPaletteObject* dark READ dark CONSTANT)
    Q_PROPERTY(quelt::design::SkyPaletteObject* note READ note CONSTANT)
    Q_PROPERTY(quelt::design::SkyShadowSetObject* lightShadows READ lightShadows CONSTANT)
    Q_PROPERTY(quelt::design::SkyShadowSetObject* darkShadows READ darkShadows CONSTANT)
    Q_PROPERTY(QStringList names READ names CONSTANT)

public:
    // CONSTANT promises QML the same pointer at each read, so forLight() must not start returning
    // another object later.
    SkyPaletteObject* light() const { return SkyPaletteObject::forLight(); }
    SkyPaletteObject* dark() const { return SkyPaletteObject::forDark(); }
    SkyPaletteObject* note() const { return SkyPaletteObject::forNote(); }
    SkyShadowSetObject* lightShadows() const { return SkyShadowSetObject::light(); }
    SkyShadowSetObject* darkShadows() const { return SkyShadowSetObject::dark(); }
    QStringList names() const { return SkyPalette::names(); }
};

}  // namespace quelt::design
