// What a poster shows, as QML sees it: `PosterView { phase: PosterPhase.Loaded }`.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design::PosterPhase {
Q_NAMESPACE
QML_ELEMENT

// The picture (its `source`, and whether it is a landscape picture), the
// loading skeleton, or the lettered placeholder.
enum class Phase { Loaded, Loading, Missing };
Q_ENUM_NS(Phase)

}  // namespace quelt::design::PosterPhase
