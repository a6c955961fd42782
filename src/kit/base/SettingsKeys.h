// Every key a setting is stored under, in one place, whichever part of the
// program stores it: a key written twice drifts apart the day one of them is
// renamed, and a stored value is then silently lost. The application's
// settings and the app group's shared ones are two stores; a key both hold
// is written here once.
#pragma once

#include <QLatin1StringView>

namespace quelt::SettingsKeys {

// Windows: their frames and the cinema's page.
inline constexpr QLatin1StringView cinemaFrame{"NSWindow Frame Vesk"};
inline constexpr QLatin1StringView boosterFrame{"NSWindow Frame VeskBooster"};
inline constexpr QLatin1StringView lastPage{"lastPage"};
inline constexpr QLatin1StringView pageZoom{"pageZoom"};

// The booster: its page's effects, the game played last and when, the
// user's own games and the region chosen for each game.
inline constexpr QLatin1StringView boosterEffects{"booster.effects"};
inline constexpr QLatin1StringView boosterLast{"booster.last"};
inline constexpr QLatin1StringView boosterLastAt{"booster.lastAt"};
inline constexpr QLatin1StringView boosterCustom{"booster.custom"};
inline constexpr QLatin1StringView boosterRegions{"booster.regions"};

// Release reminders.
inline constexpr QLatin1StringView remindersEnabled{"reminders.enabled"};

// The connection; the pinned entrance and the games route are kept in both
// stores.
inline constexpr QLatin1StringView keepOn{"tunnel.keepOn"};
inline constexpr QLatin1StringView gamesOn{"games.on"};
inline constexpr QLatin1StringView runningSetup{"tunnel.runningSetup"};
// The build of the tunnel service this application installed last (the
// SHA-256 of its program), until the installed program is another.
inline constexpr QLatin1StringView installedService{"tunnel.installedBuild"};
inline constexpr QLatin1StringView pinnedEntrance{"entrance.pinned"};
inline constexpr QLatin1StringView clipboardOff{"setup.clipboardOff"};
inline constexpr QLatin1StringView profile{"profile.v1"};
inline constexpr QLatin1StringView profileRefreshedAt{"profile.refreshedAt"};
inline constexpr QLatin1StringView profileRefreshedBuild{"profile.refreshedBuild"};

// The road to the service last found to work.
inline constexpr QLatin1StringView road{"vesk.road"};

// Updates: the version installed last.
inline constexpr QLatin1StringView updateApplied{"update.applied"};

// The install identifier's trouble log.
inline constexpr QLatin1StringView installIDTrouble{"installID.trouble"};

// The app group's shared settings.
inline constexpr QLatin1StringView bypassGroups{"bypass.groups"};
inline constexpr QLatin1StringView bypassCustom{"bypass.custom"};
inline constexpr QLatin1StringView sharedInstallID{"shared.installID"};
inline constexpr QLatin1StringView sharedFollowed{"shared.followed"};
inline constexpr QLatin1StringView sharedRunningSetup{"shared.runningSetup"};
inline constexpr QLatin1StringView sharedKeepOn{"shared.keepOn"};

}  // namespace quelt::SettingsKeys
