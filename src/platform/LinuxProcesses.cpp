#include "LinuxProcesses.h"

#include "DesktopEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <dirent.h>
#include <unistd.h>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vesk::platform {

namespace {

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// A program named by a desktop entry: an absolute executable, or a bare name
// found on PATH. A relative path is refused: it would depend on the folder
// the booster happens to run in.
std::optional<QString> resolveProgram(const QString& name) {
    if (name.startsWith(u'/')) {
        if (isExecutableFile(name)) return name;
        return std::nullopt;
    }
    if (name.contains(u'/')) return std::nullopt;
    const QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) return std::nullopt;
    return found;
}

std::optional<LinuxProcesses::Command> openURL(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // Only a launcher's own scheme: a local file handed to the desktop's
    // opener could run whatever that file is.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || scheme.isEmpty() || scheme == u"file" || !url.userInfo().isEmpty())
        return std::nullopt;
    for (const QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control) return std::nullopt;
    const QString encoded = url.toString(QUrl::FullyEncoded);
    if (const QString xdg = QStandardPaths::findExecutable(u"xdg-open"_s); !xdg.isEmpty())
        return LinuxProcesses::Command{xdg, {encoded}, QDir::homePath()};
    if (const QString gio = QStandardPaths::findExecutable(u"gio"_s); !gio.isEmpty())
        return LinuxProcesses::Command{gio, {u"open"_s, encoded}, QDir::homePath()};
    return std::nullopt;
}

std::optional<LinuxProcesses::Command> fromDesktopEntry(const QString& file,
                                                        const QStringList& extra) {
    const auto entry = DesktopEntry::read(file);
    if (!entry || entry->type != u"Application" || entry->hidden) return std::nullopt;
    auto words = DesktopEntry::splitExec(entry->exec);
    if (!words) return std::nullopt;
    const auto program = resolveProgram(words->takeFirst());
    if (!program) return std::nullopt;
    const QString folder = QFileInfo(entry->path).isAbsolute() && QFileInfo(entry->path).isDir()
                               ? entry->path
                               : folderOf(*program);
    return LinuxProcesses::Command{*program, *words + extra, folder};
}

}  // namespace

LinuxProcesses::LinuxProcesses(QString procRoot, Spawn spawn)
    : procRoot_(std::move(procRoot)), spawn_(spawn ? std::move(spawn) : Spawn(&spawnDetached)) {}

QStringList LinuxProcesses::running() const {
    QStringList out;
    const QByteArray root = procRoot_.toLocal8Bit();
    DIR* dir = ::opendir(root.constData());
    if (!dir) return out;
    // One path buffer for every process, and one readlink of its "exe" each:
    // never its command line or environment.
    char link[64 + 4096];
    char path[4096];
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        long pid = 0;
        bool digits = *name != '\0';
        for (const char* p = name; *p && digits; ++p) {
            if (*p < '0' || *p > '9' || pid > 100'000'000)
                digits = false;
            else
                pid = pid * 10 + (*p - '0');
        }
        if (!digits || pid <= 0) continue;
        const int n = std::snprintf(link, sizeof link, "%s/%ld/exe", root.constData(), pid);
        if (n <= 0 || size_t(n) >= sizeof link) continue;
        const ssize_t length = ::readlink(link, path, sizeof path);
        // A full buffer may be a cut path: left out like an unreadable one.
        if (length <= 0 || size_t(length) >= sizeof path) continue;
        out.append(QString::fromUtf8(path, qsizetype(length)));
    }
    ::closedir(dir);
    return out;
}

std::optional<LinuxProcesses::Command> LinuxProcesses::command(
    const quelt::FoundGame::Launch& launch) {
    const QString target = launch.target();
    if (launch.isUrl()) return openURL(target);
    if (launch.isProgram()) {
        if (!isExecutableFile(target)) return std::nullopt;
        return Command{target, launch.arguments(), folderOf(target)};
    }
    // An application: a desktop entry, or an executable file (an AppImage,
    // a game's own program).
    if (DesktopEntry::isEntryPath(target) && QFileInfo(target).isAbsolute())
        return fromDesktopEntry(target, launch.arguments());
    if (isExecutableFile(target)) return Command{target, launch.arguments(), folderOf(target)};
    return std::nullopt;
}

bool LinuxProcesses::start(const quelt::FoundGame::Launch& launch) {
    const auto c = command(launch);
    if (!c) return false;
    return spawn_(c->program, c->arguments, c->workingFolder);
}

bool LinuxProcesses::spawnDetached(const QString& program, const QStringList& arguments,
                                   const QString& workingFolder) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

std::shared_ptr<Processes> Processes::system() {
    static const auto instance = std::make_shared<LinuxProcesses>();
    return instance;
}

}  // namespace vesk::platform
