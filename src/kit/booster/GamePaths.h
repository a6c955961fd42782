// Where games are searched: the Steam clients' data folders (each also its
// first library), the shared Riot Games folder, and the folders that hold
// applications, in search order.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelt {

// One Steam client's data folder.
struct SteamRoot {
    // A Steam client installed as a Flatpak: it runs in a sandbox whose home
    // folder is the user's, but whose files there live in the application's
    // own folder, and it is started through the flatpak program.
    struct Flatpak {
        QString program;  // the flatpak program
        QString home;     // the home folder as the sandbox's programs see it
        QString data;     // the folder this system has in its place
        QString seen;     // the data folder as the sandbox's programs see it
        bool operator==(const Flatpak&) const = default;
    };

    // Where Steam's files are read on this system, links resolved.
    QString folder;
    std::optional<Flatpak> flatpak;  // nothing for a Steam of this system

    // The Flatpak's application id, which starts it.
    static constexpr auto flatpakApp = QLatin1StringView("com.valvesoftware.Steam");

    // The data folder as Steam's own programs (the games) see it.
    QString seenFolder() const { return flatpak ? flatpak->seen : folder; }
    // Where a library folder that Steam names lies on this system: a folder
    // under the sandbox's home is in the application's own folder when that
    // holds it, else (a folder the sandbox was given) where it is named.
    QString readable(const QString& library) const;

    bool operator==(const SteamRoot&) const = default;
};

struct GamePaths {
    QList<SteamRoot> steam;  // in search order; none: no game is looked up in Steam
    std::optional<QString> riot;
    QStringList apps;

    // This system's locations for a home folder (joined as given): each
    // Steam found at "~/.local/share/Steam" and "~/.steam/steam" (often a
    // link to the first), then a Flatpak Steam's data folder, while the
    // flatpak program is found on PATH; a folder reached twice is searched
    // once. No Riot Client on Linux; applications under "/opt",
    // "~/Applications" and the desktop-entry folders.
    static GamePaths system(const QString& home);
};

}  // namespace quelt
