// Steam's library list, manifests and cached pictures, and the detection of
// the catalogue's games, over a small tree built afresh from every input in
// a temporary folder. The input is text in sections, each naming a path
// under the tree's root:
//   @@ path      a regular file; the lines up to the next section are its text
//   @/ path      a folder
//   @> path to   a symbolic link to `to`
//   @| path      a FIFO (a reader that opened it for reading would hang)
// "$ROOT" anywhere stands for the root. The Steam folder is "steam", the
// Riot folder "riot", and applications live in "apps".
#include "booster/GameFinder.h"
#include "booster/LauncherFiles.h"

#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace quelt;

using quelt::fuzz::check;

// A path that stays under the root: relative, no "..", not too long.
bool inside(const QString& path) {
    if (path.isEmpty() || path.size() > 160 || path.startsWith(u'/')) return false;
    for (const QString& part : path.split(u'/'))
        if (part == u"..") return false;
    return true;
}

struct Entry {
    QChar kind;
    QString path;
    QString content;  // a file's text, or a link's target
};

// Builds the tree so that nothing is ever written outside the root, whatever
// the input: every parent folder is made before any link exists (so none is
// reached through a link), files are created new and never through a final
// link, and FIFOs and links come last.
void build(const QString& root, const QString& input) {
    const QStringList lines = input.split(u'\n');
    QList<Entry> entries;
    for (qsizetype i = 0; i < lines.size() && entries.size() < 24; ++i) {
        const QString& line = lines[i];
        if (line.size() < 4 || line[0] != u'@' || line[2] != u' ') continue;
        Entry entry{line[1], line.sliced(3), {}};
        if (entry.kind == u'>') {
            const qsizetype space = entry.path.indexOf(u' ');
            if (space < 0) continue;
            entry.content = entry.path.sliced(space + 1).replace(QStringLiteral("$ROOT"), root);
            entry.path.truncate(space);
        } else if (entry.kind == u'@') {
            QStringList text;
            while (i + 1 < lines.size() && !lines[i + 1].startsWith(u'@')) text << lines[++i];
            entry.content = text.join(u'\n').replace(QStringLiteral("$ROOT"), root);
        } else if (entry.kind != u'/' && entry.kind != u'|') {
            continue;
        }
        if (!inside(entry.path)) continue;
        entry.path = root + u'/' + entry.path;
        entries.append(entry);
    }
    for (const Entry& e : entries)
        QDir().mkpath(e.kind == u'/' ? e.path : QFileInfo(e.path).path());
    for (const Entry& e : entries) {
        if (e.kind != u'@') continue;
        const int fd = ::open(QFile::encodeName(e.path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        const QByteArray bytes = e.content.toUtf8();
        (void)!::write(fd, bytes.constData(), size_t(bytes.size()));
        ::close(fd);
    }
    for (const Entry& e : entries) {
        const QByteArray path = QFile::encodeName(e.path);
        if (e.kind == u'|') (void)::mkfifo(path.constData(), 0600);
        if (e.kind == u'>')
            (void)::symlink(QFile::encodeName(e.content).constData(), path.constData());
    }
}

bool isRegularFile(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_size >= 1;
}

void picture(const std::optional<QString>& path, const QString& cache,
             std::initializer_list<const char*> names) {
    if (!path) return;
    check(path->startsWith(cache + u'/') && isRegularFile(*path));
    bool named = false;
    for (const char* name : names) named = named || path->endsWith(QLatin1StringView(name));
    check(named);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    static QTemporaryDir top(quelt::fuzz::scratchTemplate());
    const QString root = top.filePath(QStringLiteral("tree"));
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    build(root, QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));

    const QString steamRoot = root + QStringLiteral("/steam");
    const GameFinder::SteamLibrary library = GameFinder::steamInstalled(steamRoot);
    for (auto it = library.begin(); it != library.end(); ++it) {
        check(it.key() > 0);
        if (const std::optional<QString>& folder = it.value()) {
            check(folder->endsWith(u'/'));
            const qsizetype common = folder->indexOf(QStringLiteral("/steamapps/common/"));
            check(common >= 0);
            check(!folder->sliced(common).contains(QStringLiteral("..")));
        }
    }
    // Every manifest of the Steam folder's own library is listed.
    for (const QString& name :
         QDir(steamRoot + QStringLiteral("/steamapps"))
             .entryList({QStringLiteral("appmanifest_*.acf")},
                        QDir::AllEntries | QDir::System | QDir::CaseSensitive)) {
        const QString digits = name.sliced(12, name.size() - 16);
        bool ok = false;
        const qint64 id = digits.toLongLong(&ok);
        if (ok && id > 0 && QString::number(id) == digits) check(library.contains(id));
    }

    const QString cache = steamRoot + QStringLiteral("/appcache/librarycache");
    // A list may name thousands of ids; a few are enough to check, and keep
    // each run fast.
    QList<qint64> ids = library.keys().mid(0, 16);
    if (!ids.contains(570)) ids.append(570);  // Steam may not list it
    QList<ServerProfile::Game> catalog;
    for (const qint64 id : ids) {
        const GameFinder::Pictures art = GameFinder::steamArt(steamRoot, id);
        picture(art.header, cache, {"/header.jpg", "_header.jpg", "library_header.jpg"});
        picture(art.hero, cache, {"library_hero.jpg"});
        picture(art.cover, cache, {"library_600x900.jpg", "library_capsule.jpg"});
        picture(art.logo, cache, {"logo.png"});
        ServerProfile::Game game;
        game.id = u's' + QString::number(id);
        game.steam = id;
        catalog.append(game);
    }
    ServerProfile::Game riot;
    riot.id = QStringLiteral("riot");
    riot.riot = QStringLiteral("valorant");
    riot.app = QStringLiteral("VALORANT.app");
    ServerProfile::Game app;
    app.id = QStringLiteral("app");
    app.app = QStringLiteral("Game/Game.app");
    ServerProfile::Game bnet;
    bnet.id = QStringLiteral("bnet");
    bnet.app = QStringLiteral("Overwatch.app");
    bnet.bnet = QStringLiteral("Pro");
    catalog << riot << app << bnet;

    const GamePaths paths{{SteamRoot{steamRoot, {}}},
                          root + QStringLiteral("/riot"),
                          {root + QStringLiteral("/apps")}};
    const QList<FoundGame> found = GameFinder::detect(catalog, paths);
    QSet<QString> seen;
    for (const FoundGame& game : found) {
        check(!seen.contains(game.id));
        seen.insert(game.id);
        for (const QString& folder : game.folders) check(folder.endsWith(u'/'));
        if (game.source == u"steam") {
            const qint64 id = game.id.sliced(1).toLongLong();
            check(library.contains(id));
            check(game.launch.isUrl() &&
                  game.launch.target() ==
                      QStringLiteral("steam://rungameid/") + QString::number(id));
        } else {
            check(!game.launch.isUrl());
        }
        // A program running from a game's folder is that game (or one listed
        // before it that shares the folder).
        for (const QString& folder : game.folders)
            check(GameFinder::playing(catalog, found, {folder + QStringLiteral("bin/game")})
                      .has_value());
    }
    // Every catalogue game that Steam lists is found.
    for (const qint64 id : ids)
        if (library.contains(id)) check(seen.contains(u's' + QString::number(id)));
    return 0;
}
