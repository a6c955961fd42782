/*
 * Decides which catalogue games are installed and which one is running. detect yields at most one
 * FoundGame for an entry, trying Steam first, then Riot, then a plain application folder. The
 * folders it records serve two later uses: ruleFolders merges them into one list, and playing
 * compares them with the paths of running programs. No state is kept between calls, so the caller
 * carries detect's result into playing. In both, catalogue order matters: results follow it, and
 * the first running match wins.
 */
#include "booster/GameFinder.h"

#include "booster/BoosterCustomGame.h"
#include "booster/LauncherFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quelt::GameFinder {

// ---- detection -----------------------------------------------------------------------------

QStringList ruleFolders(const QList<FoundGame>& found) {
    // The set only answers "already seen"; the list keeps the order of first appearance, so two
    // games sharing a folder give one entry at the earlier game's place.
    QStringList out;
    QSet<QString> seen;
    for (const FoundGame& g : found)
        for (const QString& f : g.folders)
            if (!seen.contains(f)) {
                seen.insert(f);
                out.append(f);
            }
    return out;
}

std::optional<QString> findApp(const QString& name, const QStringList& folders) {
    // The order of the folders is the priority. A plain file with the right name is passed over,
    // because only a directory counts as a bundle.
    for (const QString& dir : folders)
        if (QString path = dir + u'/' + name; isDirectory(path)) return path;
    return std::nullopt;
}

QString topFolder(const QString& name, const QString& bundle) {
    // Expects a bundle path that ends in name, as findApp builds it. For "Suite/Game.app" found at
    // "/opt/Suite/Game.app", cutting the name leaves "/opt/" and adding its first part gives
    // "/opt/Suite/", so programs beside the bundle are covered too. A name without a slash gives
    // the bundle itself.
    if (!name.contains(u'/') || bundle.size() < name.size()) return folder(bundle);
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    const QString first = parts.isEmpty() ? QString{} : parts.first();
    return folder(bundle.left(bundle.size() - name.size()) + first);
}

QList<FoundGame> detect(const QList<ServerProfile::Game>& catalog, const GamePaths& paths) {
    QList<FoundGame> found;
    std::optional<QMap<qint64, SteamGame>> steam;  // built once, on the first Steam game
    for (const ServerProfile::Game& game : catalog) {
        if (game.id.isEmpty()) continue;

        // With no Steam folder at all, an entry with a Steam id falls through to the searches
        // below. Once one exists, Steam's answer is final: a game it lacks is skipped.
        if (game.steam && !paths.steam.isEmpty()) {
            if (!steam) steam = steamInstalled(paths.steam);
            const auto entry = steam->constFind(*game.steam);
            if (entry == steam->cend()) continue;
            // The index is valid because steamInstalled received this same list; both must keep
            // the same order.
            const SteamRoot& root = paths.steam[entry->root];
            const Pictures art = steamArt(root.folder, *game.steam);
            QStringList folders;
            // A game known only from Steam's library list has no folder. It is still reported, but
            // playing can then recognise it by process name alone.
            if (entry->folder) folders.append(*entry->folder);
            const QString url = u"steam://rungameid/"_s + QString::number(*game.steam);
            FoundGame g{game.id,  QStringLiteral("steam"),     art.header, art.hero, art.cover,
                        art.logo, FoundGame::Launch::url(url), folders};
            // A Flatpak Steam is asked by its own program: the desktop's
            // handler of Steam's links may be another Steam.
            if (root.flatpak)
                g.launch = FoundGame::Launch::program(
                    root.flatpak->program, {u"run"_s, QString(SteamRoot::flatpakApp), url});
            found.append(std::move(g));
            continue;
        }

        if (game.riot) {
            // An id that could step out of the Riot folder or smuggle an
            // argument reads no Riot file; the game's own bundle still counts.
            const bool safe = isSafeId(*game.riot);
            const bool riotFiles = safe && paths.riot.has_value();
            const bool settings = riotFiles && fileOK(riotSettingsFile(*paths.riot, *game.riot));
            const std::optional<QString> bundle =
                game.app ? findApp(*game.app, paths.apps) : std::nullopt;
            // Either sign of an installation is enough here, but a settings file with neither a
            // client nor a bundle is dropped below, as nothing could start the game.
            if (!settings && !bundle) continue;
            QStringList folders;
            if (riotFiles)
                if (const auto install = riotInstallPath(*paths.riot, *game.riot))
                    folders.append(folder(*install));
            // folder() brings both paths to the same ending, so a bundle that is also the install
            // path is added once.
            if (bundle && !folders.contains(folder(*bundle))) folders.append(folder(*bundle));
            std::optional<FoundGame::Launch> launch;
            if (riotFiles)
                if (const auto client = riotClient(*paths.riot))
                    launch = FoundGame::Launch::program(
                        *client, {u"--launch-product="_s + *game.riot,
                                  QStringLiteral("--launch-patchline=live")});
            if (!launch && bundle) launch = FoundGame::Launch::app(*bundle, {});
            if (!launch) continue;
            found.append(
                FoundGame{game.id, QStringLiteral("riot"), {}, {}, {}, {}, *launch, folders});
            continue;
        }

        if (game.app) {
            const auto bundle = findApp(*game.app, paths.apps);
            if (!bundle) continue;
            FoundGame g{game.id,
                        {},
                        {},
                        {},
                        {},
                        {},
                        FoundGame::Launch::app(*bundle, {}),
                        {topFolder(*game.app, *bundle)}};
            // The game's own bundle stays the launch target when the id is refused or Battle.net
            // is not found. The "--exec=launch " text and the id form a single argument, space
            // included.
            if (game.bnet) {
                g.source = QStringLiteral("bnet");
                if (isSafeId(*game.bnet))
                    if (const auto bnet = findApp(QStringLiteral("Battle.net.app"), paths.apps))
                        g.launch =
                            FoundGame::Launch::app(*bnet, {u"--exec=launch "_s + *game.bnet});
            } else {
                g.source = game.roblox == true ? QStringLiteral("roblox") : QStringLiteral("app");
            }
            found.append(std::move(g));
        }
    }
    return found;
}

namespace {
QString lastComponent(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.sliced(slash + 1);
}

// A plain text comparison, so the prefix should end in "/": "/opt/Game/" matches
// "/opt/Game/bin/run" but not "/opt/Game2/run".
bool anyStartsWith(const QStringList& running, const QString& prefix) {
    for (const QString& path : running)
        if (path.startsWith(prefix)) return true;
    return false;
}
}  // namespace

std::optional<QString> playing(const QList<ServerProfile::Game>& catalog,
                               const QList<FoundGame>& found, const QStringList& running) {
    if (running.isEmpty()) return std::nullopt;
    QSet<QString> names;
    names.reserve(running.size());
    // Process names are compared without case and without their folder, while the folder check
    // below respects case.
    for (const QString& path : running) names.insert(lastComponent(path).toLower());
    // The pointers refer into found, which outlives this map. For a repeated id the first entry
    // counts.
    QHash<QString, const FoundGame*> firstFound;
    for (const FoundGame& g : found)
        if (!firstFound.contains(g.id)) firstFound.insert(g.id, &g);

    // Both checks run for one game before the next is tried, so an earlier game's folder match
    // beats a later game's process name. Process names count even for a game that detect did not
    // find.
    for (const ServerProfile::Game& game : catalog) {
        for (const QString& process : game.process)
            if (names.contains(process.toLower())) return game.id;
        if (const FoundGame* f = firstFound.value(game.id))
            for (const QString& dir : f->folders)
                if (anyStartsWith(running, dir)) return game.id;
    }
    return std::nullopt;
}

std::optional<QString> playing(const QList<BoosterCustomGame>& custom, const QStringList& running) {
    for (const BoosterCustomGame& game : custom)
        if (anyStartsWith(running, game.folder())) return game.id;
    return std::nullopt;
}

}  // namespace quelt::GameFinder
