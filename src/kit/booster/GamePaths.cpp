#include "booster/GamePaths.h"

#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace quelt {

QString SteamRoot::readable(const QString& library) const {
    if (!flatpak) return library;
    const QString& home = flatpak->home;
    if (library != home && !library.startsWith(home + u'/')) return library;
    const QString own = flatpak->data + library.sliced(home.size());
    return QFileInfo(own).isDir() ? own : library;
}

GamePaths GamePaths::system(const QString& home) {
    GamePaths paths;
    const auto add = [&](const QString& candidate, std::optional<SteamRoot::Flatpak> flatpak) {
        // The resolved folder: "~/.steam/steam" is usually a link, while the
        // running games' paths (and the library list) name the real folder,
        // and folders are matched by prefix.
        const QFileInfo info(candidate);
        if (!info.isDir()) return;
        const QString folder = info.canonicalFilePath();
        for (const SteamRoot& known : paths.steam)
            if (known.folder == folder) return;
        paths.steam.append(SteamRoot{folder, std::move(flatpak)});
    };
    add(home + u"/.local/share/Steam"_s, std::nullopt);
    add(home + u"/.steam/steam"_s, std::nullopt);
    if (const QString program = QStandardPaths::findExecutable(u"flatpak"_s); !program.isEmpty()) {
        const QString app = home + u"/.var/app/"_s + SteamRoot::flatpakApp;
        // The sandbox keeps its home in the application's folder, where
        // Steam's data folder is; an older Flatpak kept it in the folder
        // for data, which the sandbox sees at its own path.
        add(app + u"/.local/share/Steam"_s,
            SteamRoot::Flatpak{program, home, app, home + u"/.local/share/Steam"_s});
        const QString old = app + u"/data/Steam"_s;
        add(old, SteamRoot::Flatpak{program, home, app, old});
    }
    paths.apps = {u"/opt"_s, home + u"/Applications"_s, home + u"/.local/share/applications"_s,
                  u"/usr/share/applications"_s};
    return paths;
}

}  // namespace quelt
