// The text faces as QML sees them: `SkyFaceText { face: SkyFaceKind.RowTitle }`.
// Mirrors SkyFace case for case (QML enumerators begin with a capital).
#pragma once

#include "controls/SkyFace.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design::SkyFaceKind {
Q_NAMESPACE
QML_ELEMENT

enum class Face { Hero, LargeTitle, Title, Section, RowTitle, Body, Sub, Eyebrow, Time, Button };
Q_ENUM_NS(Face)

// The cases run in the same order as SkyFace's; a number that is no face
// (QML can assign any) is the body face.
constexpr SkyFace toFace(Face face) {
    const int index = static_cast<int>(face);
    return index >= 0 && index <= static_cast<int>(Face::Button) ? static_cast<SkyFace>(index)
                                                                 : SkyFace::body;
}

}  // namespace quelt::design::SkyFaceKind
