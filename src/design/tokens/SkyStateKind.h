// The sky states as QML sees them: `SkyGradientBox { skyState: SkyStateKind.Dawn }`.
// Mirrors SkyState case for case (QML enumerators begin with a capital).
#pragma once

#include "tokens/SkyEnumTwin.h"
#include "tokens/SkyState.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design::SkyStateKind {
Q_NAMESPACE
QML_ELEMENT

enum class State { Night, Dawn, Day, Overcast, Aurora };
Q_ENUM_NS(State)

// The cases run in the same order as SkyState's; a number that is no state
// (QML can assign any) is the night.
constexpr SkyState toState(State state) {
    const int index = static_cast<int>(state);
    return index >= 0 && index <= static_cast<int>(State::Aurora) ? static_cast<SkyState>(index)
                                                                  : SkyState::night;
}

}  // namespace quelt::design::SkyStateKind
