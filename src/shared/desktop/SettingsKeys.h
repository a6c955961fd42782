// Every key the application stores a setting under, in one place: a key
// written twice drifts apart the day one of them is renamed, and a stored
// value is then silently lost.
#pragma once

#include <QLatin1StringView>

namespace vesk::SettingsKeys {

// Windows: their frames and the cinema's page.
inline constexpr QLatin1StringView cinemaFrame{"NSWindow Frame Vesk"};
inline constexpr QLatin1StringView boosterFrame{"NSWindow Frame VeskBooster"};
inline constexpr QLatin1StringView lastPage{"lastPage"};
inline constexpr QLatin1StringView pageZoom{"pageZoom"};

// The booster's page.
inline constexpr QLatin1StringView boosterEffects{"booster.effects"};

// Release reminders.
inline constexpr QLatin1StringView remindersEnabled{"reminders.enabled"};

// The connection.
inline constexpr QLatin1StringView keepOn{"tunnel.keepOn"};
inline constexpr QLatin1StringView gamesOn{"games.on"};
inline constexpr QLatin1StringView runningSetup{"tunnel.runningSetup"};
inline constexpr QLatin1StringView pinnedEntrance{"entrance.pinned"};
inline constexpr QLatin1StringView clipboardOff{"setup.clipboardOff"};
inline constexpr QLatin1StringView profile{"profile.v1"};
inline constexpr QLatin1StringView profileRefreshedAt{"profile.refreshedAt"};
inline constexpr QLatin1StringView profileRefreshedBuild{"profile.refreshedBuild"};

}  // namespace vesk::SettingsKeys
