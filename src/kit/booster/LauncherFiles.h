// The launchers' own files on this computer: Steam's library list,
// manifests and cached pictures, the Riot Client's install list and product
// settings. Everything reads the disk synchronously, never writes and never
// throws: whatever cannot be read counts as absent.
#pragma once

#include "booster/GamePaths.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

namespace quelt::GameFinder {

// Four local pictures of a game.
struct Pictures {
    std::optional<QString> header;
    std::optional<QString> hero;
    std::optional<QString> cover;
    std::optional<QString> logo;
    bool operator==(const Pictures&) const = default;
};

// Steam application id → install folder (ending in "/"), or no folder when
// Steam lists the id without a usable manifest.
using SteamLibrary = QMap<qint64, std::optional<QString>>;

inline constexpr qint64 readLimit = 4'194'303;
inline constexpr qint64 fileLimit = 8'388'607;

// A regular file (the last path component is not followed when it is a
// link) of 1 to 8,388,607 bytes.
bool fileOK(const QString& path);
// The text of a regular file of at most 4,194,303 bytes, as UTF-8 with
// invalid sequences repaired. A link, a FIFO or a device is never opened for
// reading in a way that could block.
std::optional<QString> read(const QString& path);
SteamLibrary steamInstalled(const QString& steamRoot);

// A game of several Steam clients: its install folder as the game's own
// programs see it (ending in "/"), or none as above, and the client that
// has it (an index into the roots).
struct SteamGame {
    std::optional<QString> folder;
    qsizetype root = 0;
    bool operator==(const SteamGame&) const = default;
};
// The games of every client's libraries, the roots and their libraries taken
// in order; a library that two clients name (or one names twice, through a
// link) is read once, for the first.
QMap<qint64, SteamGame> steamInstalled(const QList<SteamRoot>& roots);
Pictures steamArt(const QString& steamRoot, qint64 appId);
std::optional<QString> riotInstallPath(const QString& riotRoot, const QString& product);
// The Riot Client executable named by "RiotClientInstalls.json": only a
// regular, executable file owned by this user or root and writable by
// nobody else, since the booster would start it.
std::optional<QString> riotClient(const QString& riotRoot);

// A catalogue id that may go into a path or an argument:
// [A-Za-z0-9_.-]+ without "..".
bool isSafeId(QStringView id);

// The path ending in exactly one "/" ("/" itself gives "//").
QString folder(const QString& path);
// Whether the path names a folder.
bool isDirectory(const QString& path);
// Where the Riot Client keeps a product's settings file.
QString riotSettingsFile(const QString& riotRoot, const QString& product);

}  // namespace quelt::GameFinder
