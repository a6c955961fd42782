// Where games are searched: the Steam client's data folder (also its first
// library), the shared Riot Games folder, and the folders that hold
// applications, in search order.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quelt {

struct GamePaths {
    std::optional<QString> steam;
    std::optional<QString> riot;
    QStringList apps;

    // This system's locations for a home folder (joined as given): Steam at
    // the first existing of "~/.local/share/Steam" and "~/.steam/steam" (one
    // library layout), links resolved; no Riot Client on Linux; applications
    // under "/opt", "~/Applications" and the desktop-entry folders.
    static GamePaths system(const QString& home);
};

}  // namespace quelt
