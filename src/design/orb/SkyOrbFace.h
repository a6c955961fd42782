// What the power orb shows on its sun, as QML sees it:
// `SkyOrbButton { face: SkyOrbFace.Scan }`.
#pragma once

#include "orb/SkyOrbButton.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design::SkyOrbFace {
Q_NAMESPACE
QML_ELEMENT

enum class Face { Power, Scan };
Q_ENUM_NS(Face)

constexpr SkyOrbButton::Face toOrb(Face face) {
    return face == Face::Scan ? SkyOrbButton::Face::scan : SkyOrbButton::Face::power;
}

}  // namespace quelt::design::SkyOrbFace
