// Where a subtree's palette and shadows come from:
// `SkyEnvironment.paletteScope: SkyPaletteScope.Scheme`. `Inherit` takes the
// enclosing ones, `Scheme` follows the colour scheme, `Note` is the note
// palette with light shadows whatever the scheme.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design::SkyPaletteScope {
Q_NAMESPACE
QML_ELEMENT

enum class Scope { Inherit, Scheme, Note };
Q_ENUM_NS(Scope)

}  // namespace quelt::design::SkyPaletteScope
