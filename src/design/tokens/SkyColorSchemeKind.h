// The desktop's colour scheme as QML sees it:
// `SkyEnvironment.colorScheme: SkyColorSchemeKind.Dark`. Twin of SkyColorScheme.
#pragma once

#include "tokens/SkyEnumTwin.h"
#include "tokens/SkyTheme.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design::SkyColorSchemeKind {
Q_NAMESPACE
QML_ELEMENT

enum class Scheme { Light, Dark };
Q_ENUM_NS(Scheme)

static_assert(static_cast<int>(Scheme::Dark) == static_cast<int>(SkyColorScheme::dark));

constexpr std::optional<SkyColorScheme> toScheme(Scheme scheme) {
    return fromTwin<SkyColorScheme>(scheme);
}
constexpr Scheme fromScheme(SkyColorScheme scheme) {
    return toTwin<Scheme>(scheme);
}

}  // namespace quelt::design::SkyColorSchemeKind
