/*
 * Keeps game pictures on disk below a root folder: catalog art under "games", icons of custom
 * games under "icons". Catalog art paths become file names through localFile(), so looking up,
 * listing what is absent, downloading and sweeping agree on where a picture lies. The disk itself
 * is the only state: a file that exists counts as present, which is why new files are put in place
 * whole. Downloads fetch one picture each and write it on a worker thread.
 */
#include "BoosterArtCache.h"

#include "DesktopEntry.h"

#include "booster/LauncherFiles.h"
#include "service/TwoRoads.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

using namespace Qt::StringLiterals;

namespace vesk::BoosterArtCache {

namespace {

constexpr QStringView artPrefix = u"/s/games/";

QList<std::optional<QString>> paths(const quelt::ServerProfile::Game& game) {
    return {game.cover, game.hero, game.logo};
}

// QSaveFile writes to a temporary file and renames it on commit, so a reader finds the old file or
// the complete new one. A folder that could not be made shows up as a failed open.
bool writeAtomically(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

std::optional<QString> headerValue(const quelt::HttpTransport::Answer& answer,
                                   QByteArrayView name) {
    // Header names are compared without regard to case, and the first match wins.
    for (const auto& [key, value] : answer.headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(value);
    return std::nullopt;
}

}  // namespace

QString cacheRoot() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) base = QDir::tempPath();
    return base + u"/app.quelt.mac/booster"_s;
}

// Maps a server path to its place in the cache: "/s/games/a/cover.png" becomes root +
// "/games/a/cover.png". The prefix is cut off by length alone, so artPath() has to accept the path
// first. Empty, "." and ".." parts are refused, which keeps the result from climbing out of
// "games".
std::optional<QString> localFile(const QString& root, const QString& artPath) {
    if (!quelt::ServerProfile::Game::artPath(QJsonValue(artPath))) return std::nullopt;
    const QStringView rest = QStringView(artPath).sliced(artPrefix.size());
    if (rest.isEmpty() || rest.endsWith(u'/')) return std::nullopt;
    for (QStringView part : rest.split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..") return std::nullopt;
    return root + u"/games/"_s + rest.toString();
}

// The text changes when a game's id, one of its art paths or the catalog's order changes. A game
// "g" with only a cover "c" gives "g|c||", so an absent picture keeps its position.
QString artKey(const QList<quelt::ServerProfile::Game>& catalog) {
    QStringList items;
    items.reserve(catalog.size());
    for (const auto& g : catalog)
        items.append(g.id + u'|' + g.cover.value_or(QString()) + u'|' + g.hero.value_or(QString()) +
                     u'|' + g.logo.value_or(QString()));
    return items.join(u',');
}

QMap<QString, quelt::BoosterArt> scan(const QString& root,
                                      const QList<quelt::ServerProfile::Game>& catalog) {
    QMap<QString, quelt::BoosterArt> out;
    for (const auto& game : catalog) {
        const auto present = [&](const std::optional<QString>& path) -> std::optional<QString> {
            if (!path) return std::nullopt;
            const auto file = localFile(root, *path);
            if (!file || !QFileInfo(*file).isFile()) return std::nullopt;
            return file;
        };
        quelt::BoosterArt art{present(game.cover), present(game.hero), present(game.logo)};
        // A game with no picture on disk gets no entry at all, rather than an empty one.
        if (art.cover || art.hero || art.logo) out.insert(game.id, art);
    }
    return out;
}

// Returns server paths, ready for download(), not local file names. Paths that localFile() refuses
// are left out, and a path named by two games appears twice.
QStringList missing(const QString& root, const QList<quelt::ServerProfile::Game>& catalog) {
    QStringList out;
    for (const auto& game : catalog)
        for (const auto& path : paths(game))
            if (path)
                if (const auto file = localFile(root, *path); file && !QFileInfo::exists(*file))
                    out.append(*path);
    return out;
}

namespace {

// Whether `folder` lies under `games` through real folders only: a symbolic
// link on the way (or "games" itself being one) could lead the sweep to any
// folder of the user's.
bool withinWithoutLinks(const QString& games, const QString& folder) {
    // Walks up one folder at a time: for "games/a/b" it checks b, then a, then "games". Comparing
    // lengths is enough to recognise "games" because the caller has already checked the prefix.
    for (QString p = folder; p.size() >= games.size(); p = QFileInfo(p).absolutePath()) {
        const QFileInfo info(p);
        if (info.isSymLink() || !info.isDir()) return false;
        if (p.size() == games.size()) return true;
    }
    return false;
}

}  // namespace

// Sweeps the folders the catalog's games use and deletes what no game needs. The full keep set is
// built before the first deletion, since a folder's contents may belong to several games. Folders
// that no catalog game points to are not visited.
void clean(const QString& root, const QList<quelt::ServerProfile::Game>& catalog) {
    const QString games = QDir::cleanPath(root + u"/games"_s);
    // Every file any game needs, and every folder on the way to one: two
    // games sharing a folder never delete each other's art.
    QSet<QString> keep;
    for (const auto& game : catalog)
        for (const auto& path : paths(game))
            if (path)
                if (const auto file = localFile(root, *path)) {
                    QString p = QDir::cleanPath(*file);
                    // For "games/a/b/c.png" this keeps the file, "games/a/b" and "games/a",
                    // stopping at "games". Without the parents, sweeping "games/a" for one game
                    // would remove the subfolder holding another's art.
                    while (p.size() > games.size()) {
                        keep.insert(p);
                        p = QFileInfo(p).absolutePath();
                    }
                }
    QSet<QString> visited;
    for (const auto& game : catalog) {
        std::optional<QString> first;
        // The first usable path in the order cover, hero, logo decides which folder is swept for
        // this game.
        for (const auto& path : paths(game))
            if (path && (first = localFile(root, *path))) break;
        if (!first) continue;
        const QString folder = QFileInfo(QDir::cleanPath(*first)).absolutePath();
        // Only a game's own folder: art kept flat in "games" is never swept.
        if (!folder.startsWith(games + u'/') || visited.contains(folder)) continue;
        visited.insert(folder);
        if (!withinWithoutLinks(games, folder)) continue;
        const QDir dir(folder);
        for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot)) {
            const QString p = QDir::cleanPath(entry.absoluteFilePath());
            if (keep.contains(p)) continue;
            // A link to a folder is removed as a link; only real folders are emptied recursively,
            // so the link's target stays untouched.
            if (entry.isDir() && !entry.isSymLink())
                QDir(p).removeRecursively();
            else
                QFile::remove(p);
        }
    }
}

// Returns the game's PNG, drawing it on the first call. The id becomes a file name, so it is
// checked before anything else. A stored icon is returned even when the game's path no longer
// exists. QPixmap and theme icons tie this to the GUI thread.
std::optional<QString> icon(const QString& root, const quelt::BoosterCustomGame& game) {
    if (!quelt::GameFinder::isSafeId(game.id)) return std::nullopt;
    const QString file = root + u"/icons/"_s + game.id + u".png"_s;
    if (QFileInfo::exists(file)) return file;
    if (!QFileInfo::exists(game.path)) return std::nullopt;

    QIcon picture;
    if (platform::DesktopEntry::isEntryPath(game.path))
        if (const auto entry = platform::DesktopEntry::read(game.path);
            entry && !entry->icon.isEmpty()) {
            // An entry's icon is either an absolute file, read straight at the target size, or a
            // name to look up in the icon theme.
            if (QFileInfo(entry->icon).isAbsolute()) {
                QImageReader reader(entry->icon);
                reader.setScaledSize(QSize(iconSize, iconSize));
                const QImage image = reader.read();
                if (!image.isNull()) picture = QIcon(QPixmap::fromImage(image));
            } else {
                picture = QIcon::fromTheme(entry->icon);
            }
        }
    // Reached for paths that are not desktop entries and for entries without a usable icon: the
    // file type's own icon is tried, then its generic one.
    if (picture.isNull()) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(game.path);
        picture = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    }
    if (picture.isNull()) return std::nullopt;

    QImage image(iconSize, iconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter must end before the image is saved, hence the inner scope.
        QPainter painter(&image);
        picture.paint(&painter, QRect(0, 0, iconSize, iconSize));
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) return std::nullopt;
    }
    if (!writeAtomically(file, png)) return std::nullopt;
    return file;
}

// The parameters are taken by value because the coroutine outlives the call expression; references
// could dangle once it suspends. The result is true only when the picture has been written to
// disk.
QCoro::Task<bool> download(QString origin, QString artPath, QString root,
                           quelt::HttpTransport::Send send) {
    const auto file = localFile(root, artPath);
    if (!file) co_return false;
    const QUrl url(origin + artPath, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) co_return false;
    QNetworkRequest request(url);
    request.setTransferTimeout(20'000);
    request.setAttribute(quelt::HttpTransport::bodyLimitAttribute, sizeLimit);
    // A named request: a temporary aggregate in a co_await argument is
    // destroyed twice by this compiler.
    quelt::HttpTransport::Request get{request, "GET", {}};
    const quelt::TwoRoads& roads = quelt::TwoRoads::shared();
    auto pending = roads.inTurn(std::move(get), std::move(send));
    const auto result = co_await std::move(pending);
    if (!result || result->status != 200) co_return false;
    const QByteArray& body = result->body;
    // An empty body is refused, as its file would count as present from then on.
    if (body.isEmpty() || body.size() > sizeLimit) co_return false;
    // Only a stated type other than an image is refused; an answer without the header passes.
    if (const auto type = headerValue(*result, "Content-Type");
        type && !type->startsWith(u"image/"_s))
        co_return false;
    // The write (up to 6 MiB) stays off the GUI thread.
    co_return co_await QtConcurrent::run(writeAtomically, *file, body);
}

}  // namespace vesk::BoosterArtCache
