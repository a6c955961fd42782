// The power orb's phase as QML sees it: `SkyOrbButton { phase: SkyPhase.On }`.
// QML enumerators begin with a capital letter, so this mirrors SunSwitchPhase
// case for case; C++ keeps SunSwitchPhase.
#pragma once

#include "orb/SunSwitchPhase.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design::SkyPhase {
Q_NAMESPACE
QML_ELEMENT

enum class Phase { Off, Busy, On };
Q_ENUM_NS(Phase)

constexpr SunSwitchPhase toSwitch(Phase phase) {
    switch (phase) {
        case Phase::Busy:
            return SunSwitchPhase::busy;
        case Phase::On:
            return SunSwitchPhase::on;
        case Phase::Off:
            break;
    }
    return SunSwitchPhase::off;
}

constexpr Phase fromSwitch(SunSwitchPhase phase) {
    switch (phase) {
        case SunSwitchPhase::busy:
            return Phase::Busy;
        case SunSwitchPhase::on:
            return Phase::On;
        case SunSwitchPhase::off:
            break;
    }
    return Phase::Off;
}

}  // namespace quelt::design::SkyPhase
