// Finding the catalogue's games on this computer and recognising the one
// being played, from the launchers' files (LauncherFiles) and the search of
// application folders. Everything is stateless, reads the disk synchronously,
// never writes and never throws: whatever cannot be read counts as absent.
// Paths always come in as parameters (GamePaths), so any root can be used.
#pragma once

#include "booster/FoundGame.h"
#include "booster/GamePaths.h"
#include "setup/ServerProfile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelt {
struct BoosterCustomGame;
}

namespace quelt::GameFinder {

// ---- detection ---------------------------------------------------------------

QList<FoundGame> detect(const QList<ServerProfile::Game>& catalog, const GamePaths& paths);
std::optional<QString> playing(const QList<ServerProfile::Game>& catalog,
                               const QList<FoundGame>& found, const QStringList& running);
std::optional<QString> playing(const QList<BoosterCustomGame>& custom, const QStringList& running);
QStringList ruleFolders(const QList<FoundGame>& found);
std::optional<QString> findApp(const QString& name, const QStringList& folders);
QString topFolder(const QString& name, const QString& bundle);

}  // namespace quelt::GameFinder
