// Finding the catalogue's games on this computer and recognising the one
// being played: the readers of the Steam client's and the Riot Client's own
// files, the search of application folders, and two small Russian phrases
// of the booster. Everything is stateless, reads the disk synchronously,
// never writes and never throws: whatever cannot be read counts as absent.
// Paths always come in as parameters (GamePaths), so any root can be used.
#pragma once

#include "BoosterCustomGame.h"
#include "FoundGame.h"
#include "GamePaths.h"
#include "ServerProfile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace quelt::GameFinder {

// A VDF value: text, or an object from lower-cased key to value.
struct Vdf {
    struct Member;

    bool isObject = true;
    QString text;
    std::vector<Member> members;      // in the order first seen
    QHash<QString, qsizetype> index;  // filled once the object has a few members

    const Vdf* find(const QString& key) const;
    // The member's object, or nothing when it is missing or text.
    const Vdf* object(const QString& key) const;
    // The member's text, or nothing when it is missing or an object.
    std::optional<QString> textOf(const QString& key) const;
    // Sets a member, replacing an earlier one of the same key (whatever its
    // kind) in its place; returns the stored value.
    Vdf& set(const QString& key, Vdf value);

private:
    qsizetype indexOf(const QString& key) const;
};
struct Vdf::Member {
    QString key;
    Vdf value;
};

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

// ---- launcher files ----------------------------------------------------------

// A regular file (the last path component is not followed when it is a
// link) of 1 to 8,388,607 bytes.
bool fileOK(const QString& path);
// The text of a regular file of at most 4,194,303 bytes, as UTF-8 with
// invalid sequences repaired. A link, a FIFO or a device is never opened for
// reading in a way that could block.
std::optional<QString> read(const QString& path);
// Steam's key-value text. Never fails; malformed text gives what could be
// read. Objects nested deeper than vdfDepthLimit are read past and dropped.
inline constexpr int vdfDepthLimit = 64;
Vdf parseVDF(QStringView text);
Vdf parseVDF(const QByteArray& utf8);
SteamLibrary steamInstalled(const QString& steamRoot);
Pictures steamArt(const QString& steamRoot, qint64 appId);
std::optional<QString> riotInstallPath(const QString& riotRoot, const QString& product);
// The Riot Client executable named by "RiotClientInstalls.json": only a
// regular, executable file owned by this user or root and writable by
// nobody else, since the booster would start it.
std::optional<QString> riotClient(const QString& riotRoot);

// A catalogue id that may go into a path or an argument:
// [A-Za-z0-9_.-]+ without "..".
bool isSafeId(QStringView id);

// ---- detection ---------------------------------------------------------------

QList<FoundGame> detect(const QList<ServerProfile::Game>& catalog, const GamePaths& paths);
std::optional<QString> playing(const QList<ServerProfile::Game>& catalog,
                               const QList<FoundGame>& found, const QStringList& running);
std::optional<QString> playing(const QList<BoosterCustomGame>& custom, const QStringList& running);
// The path ending in exactly one "/" ("/" itself gives "//").
QString folder(const QString& path);
QStringList ruleFolders(const QList<FoundGame>& found);
std::optional<QString> findApp(const QString& name, const QStringList& folders);
QString topFolder(const QString& name, const QString& bundle);

// ---- phrases -----------------------------------------------------------------

// How long ago a moment was, in Russian; calendar days are counted in zone.
QString ago(const QDateTime& moment, const QDateTime& now,
            const QTimeZone& zone = QTimeZone::systemTimeZone());
// The Russian form after a count: one (1, 21), few (2–4, 22) or many.
QString plural(qint64 n, const QString& one, const QString& few, const QString& many);

}  // namespace quelt::GameFinder
