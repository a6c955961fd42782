/*
 * Builds the Steam folder and the application folders to look in for a given home.
 */
#include "GamePaths.h"

#include <QFileInfo>

namespace quelt {

GamePaths GamePaths::system(const QString& home) {
    GamePaths paths;
    // The first candidate that is a directory wins; with neither present, paths.steam keeps its
    // default. The app folders are listed unchecked.
    for (const QString& candidate :
         {home + QStringLiteral("/.local/share/Steam"), home + QStringLiteral("/.steam/steam")}) {
        if (QFileInfo(candidate).isDir()) {
            paths.steam = candidate;
            break;
        }
    }
    paths.apps = {QStringLiteral("/opt"), home + QStringLiteral("/Applications"),
                  home + QStringLiteral("/.local/share/applications"),
                  QStringLiteral("/usr/share/applications")};
    return paths;
}

}  // namespace quelt
