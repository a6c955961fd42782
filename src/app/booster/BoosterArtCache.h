// The booster's picture cache on disk: the service's game art under
// "games" (the art path below "/s/games/" kept as sub-folders) and one
// 256×256 PNG icon per own game under "icons". Stateless: the booster model
// decides when to scan, fetch and clean.
#pragma once

#include "booster/BoosterArt.h"
#include "booster/BoosterCustomGame.h"
#include "service/HttpTransport.h"
#include "setup/ServerProfile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::BoosterArtCache {

// Downloads and pictures above this size are refused.
inline constexpr qint64 sizeLimit = 6'291'456;
inline constexpr int iconSize = 256;

// "app.quelt.mac/booster" in the user's cache folder (the temporary folder
// when there is none). Not created here.
QString cacheRoot();

// The local file of an art path: root + "games" + the path below
// "/s/games/". Nothing for a path the profile reader would refuse, an empty
// remainder, a trailing "/" or a "." or ".." component, so that no art path
// can name the games folder itself, the icons or anything outside.
std::optional<QString> localFile(const QString& root, const QString& artPath);

// One item per game: id, cover, hero and logo joined with "|"; items joined
// with ",".
QString artKey(const QList<quelt::ServerProfile::Game>& catalog);

// Game id → the art files present (games without any present are left out).
QMap<QString, quelt::BoosterArt> scan(const QString& root,
                                      const QList<quelt::ServerProfile::Game>& catalog);

// Every art path of the catalogue whose file is missing, in catalogue order
// (cover, hero, logo per game).
QStringList missing(const QString& root, const QList<quelt::ServerProfile::Game>& catalog);

// Deletes stale files: in each game's own art folder (a folder strictly below
// "games"), every entry that is neither a file some game of the catalogue
// needs nor a folder holding one.
void clean(const QString& root, const QList<quelt::ServerProfile::Game>& catalog);

// The icon file of an own game: the existing "icons/<id>.png", else the
// application's icon (its desktop entry's, else its file type's) drawn once
// into a PNG. Nothing when the application is gone and no icon exists, or
// no icon can be made. Needs the GUI application.
std::optional<QString> icon(const QString& root, const quelt::BoosterCustomGame& game);

// Fetches one art path from origin + path and stores it atomically; true
// when stored. Accepts only status 200 with a body of 1 byte to sizeLimit
// whose "Content-Type", when given, begins with "image/". The body is cut
// off while it arrives once it passes the limit.
QCoro::Task<bool> download(QString origin, QString artPath, QString root,
                           quelt::HttpTransport::Send send);

}  // namespace vesk::BoosterArtCache
