#include "booster/GamePaths.h"

#include <QFileInfo>

namespace quelt {

GamePaths GamePaths::system(const QString& home) {
    GamePaths paths;
    for (const QString& candidate :
         {home + QStringLiteral("/.local/share/Steam"), home + QStringLiteral("/.steam/steam")}) {
        // The resolved folder: "~/.steam/steam" is usually a link, while the
        // running games' paths (and the library list) name the real folder,
        // and folders are matched by prefix.
        if (const QFileInfo info(candidate); info.isDir()) {
            paths.steam = info.canonicalFilePath();
            break;
        }
    }
    paths.apps = {QStringLiteral("/opt"), home + QStringLiteral("/Applications"),
                  home + QStringLiteral("/.local/share/applications"),
                  QStringLiteral("/usr/share/applications")};
    return paths;
}

}  // namespace quelt
