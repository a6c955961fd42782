/*
 * Turns an application's path into a name to show and a folder whose programs count as that
 * application. A desktop entry is read for its name, or followed through its command to the real
 * program. programFolder() puts the folder it finds through isTooWide() before returning it, so a
 * shared folder comes back as an error.
 */
#include "DesktopGames.h"

#include "DesktopEntry.h"

#include "booster/LauncherFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace vesk {

DesktopGames::DesktopGames(std::shared_ptr<platform::Processes> processes)
    : processes_(std::move(processes)) {}

QString DesktopGames::displayName(const QString& path) {
    if (platform::DesktopEntry::isEntryPath(path))
        if (const auto entry = platform::DesktopEntry::read(path, u"ru"_s);
            entry && !entry->name.trimmed().isEmpty())
            return entry->name.trimmed();
    // A path ending in a slash has an empty fileName(), so "/opt/game/" is cut to "/opt/game" and
    // gives "game".
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    return QFileInfo(p).fileName();
}

bool DesktopGames::isTooWide(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    if (clean.isEmpty() || clean == u"/"_s) return true;
    // "/opt", "/home", "/usr": one component below the root.
    if (clean.count(u'/') <= 1) return true;
    static const QStringList shared = {
        u"/usr/bin"_s,        u"/usr/sbin"_s,    u"/usr/local/bin"_s,
        u"/usr/local/sbin"_s, u"/usr/games"_s,   u"/usr/local/games"_s,
        u"/usr/lib"_s,        u"/usr/libexec"_s, u"/usr/share"_s};
    // Only exact matches count: "/usr/share" is too wide, while "/usr/share/game" goes on to the
    // home check.
    if (shared.contains(clean)) return true;
    // The home folder itself and its first level (Downloads, Desktop...).
    const QString home = QDir::cleanPath(QDir::homePath());
    // absolutePath() is the parent here: with home "/home/u", "/home/u/Games" is too wide and
    // "/home/u/Games/One" is not.
    return clean == home || QFileInfo(clean).absolutePath() == home;
}

std::expected<QString, DesktopGames::NoFolder> DesktopGames::programFolder(const QString& path) {
    const QFileInfo info(path);
    const auto unknown = std::unexpected(NoFolder::unknown);
    if (!info.isAbsolute() || !info.exists()) return unknown;
    QString folder;
    if (info.isDir()) {
        folder = info.absoluteFilePath();
    } else if (platform::DesktopEntry::isEntryPath(path)) {
        const auto entry = platform::DesktopEntry::read(path);
        if (!entry) return unknown;
        const auto words = platform::DesktopEntry::splitExec(entry->exec);
        if (!words) return unknown;
        QString program = words->first();
        if (!program.startsWith(u'/')) {
            // A bare name is looked up in PATH, but a relative path with a slash has no known base
            // and is refused.
            if (program.contains(u'/')) return unknown;
            program = QStandardPaths::findExecutable(program);
            if (program.isEmpty()) return unknown;
        }
        // Running programs are seen by their real paths.
        const QString real = QFileInfo(program).canonicalFilePath();
        // canonicalFilePath() follows links and is empty when the file does not exist.
        if (real.isEmpty()) return unknown;
        folder = QFileInfo(real).absolutePath();
    } else {
        folder = info.absolutePath();
    }
    if (isTooWide(folder)) return std::unexpected(NoFolder::shared);
    return quelt::GameFinder::folder(QDir::cleanPath(folder));
}

}  // namespace vesk
