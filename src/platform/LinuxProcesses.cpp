#include "LinuxProcesses.h"

#include "DesktopEntry.h"
#include "ProcessHandle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <vector>

extern char** environ;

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

using Failure = LaunchFailure;

// The launchers whose job is to hand a game to another program: the
// desktop's URL openers, and flatpak, which runs an application of its own.
bool handsOver(const QString& program) {
    static const QStringList names{u"xdg-open"_s, u"gio"_s, u"flatpak"_s};
    return names.contains(QFileInfo(program).fileName());
}

std::unexpected<Failure> failure(Failure::Kind kind, const QString& program = {}) {
    return std::unexpected(Failure{kind, QFileInfo(program).fileName(), 0});
}

std::expected<LinuxProcesses::Command, Failure> openURL(const QString& text) {
    if (text.isEmpty()) return failure(Failure::Kind::unknown);
    const QUrl url(text, QUrl::StrictMode);
    // Only a launcher's own scheme: a local file handed to the desktop's
    // opener could run whatever that file is.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || scheme.isEmpty() || scheme == u"file" || !url.userInfo().isEmpty())
        return failure(Failure::Kind::unknown);
    for (const QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return failure(Failure::Kind::unknown);
    const QString encoded = url.toString(QUrl::FullyEncoded);
    if (const QString xdg = QStandardPaths::findExecutable(u"xdg-open"_s); !xdg.isEmpty())
        return LinuxProcesses::Command{xdg, {encoded}, QDir::homePath()};
    if (const QString gio = QStandardPaths::findExecutable(u"gio"_s); !gio.isEmpty())
        return LinuxProcesses::Command{gio, {u"open"_s, encoded}, QDir::homePath()};
    return failure(Failure::Kind::missing, u"xdg-open"_s);
}

std::expected<LinuxProcesses::Command, Failure> fromDesktopEntry(const QString& file,
                                                                 const QStringList& extra) {
    const auto entry = DesktopEntry::read(file);
    if (!entry || entry->type != u"Application" || entry->hidden)
        return failure(Failure::Kind::unknown);
    auto words = DesktopEntry::splitExec(entry->exec);
    if (!words || words->isEmpty()) return failure(Failure::Kind::unknown);
    const QString name = words->takeFirst();
    if (!name.startsWith(u'/') && name.contains(u'/')) return failure(Failure::Kind::unknown);
    const auto program = resolveProgram(name);
    if (!program) return failure(Failure::Kind::missing, name);
    const QString folder = QFileInfo(entry->path).isAbsolute() && QFileInfo(entry->path).isDir()
                               ? entry->path
                               : folderOf(*program);
    return LinuxProcesses::Command{*program, *words + extra, folder};
}

// One started launcher, watched until it ends: its end is its answer, and
// it is reaped then (a child left unreaped stays a zombie as long as Vesk
// runs). Its end is seen through its process handle's pidfd where the
// kernel has them, else by asking now and then.
class LaunchWatch final : public QObject {
public:
    LaunchWatch(pid_t pid, QString program, Processes::Verdict verdict)
        : QObject(QCoreApplication::instance()),
          pid_(pid),
          program_(std::move(program)),
          verdict_(std::move(verdict)),
          handle_(quelt::ProcessHandle::open(pid_)) {
        if (handle_ && handle_->descriptor() >= 0) {
            auto* notifier =
                new QSocketNotifier(handle_->descriptor(), QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this] { check(); });
        } else {
            connect(&poll_, &QTimer::timeout, this, [this] { check(); });
            poll_.start(250);
        }
    }

private:
    void check() {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == 0) return;
        if (ended == pid_ && WIFEXITED(status) && WEXITSTATUS(status) != 0)
            decide(Failure{Failure::Kind::exited, program_, WEXITSTATUS(status)});
        else if (ended == pid_ && WIFSIGNALED(status))
            decide(Failure{Failure::Kind::crashed, program_, WTERMSIG(status)});
        else
            decide(std::nullopt);
        poll_.stop();
        for (auto* notifier : findChildren<QSocketNotifier*>()) notifier->setEnabled(false);
        deleteLater();
    }
    void decide(std::optional<Failure> outcome) {
        if (auto verdict = std::exchange(verdict_, nullptr)) verdict(std::move(outcome));
    }

    pid_t pid_;
    QString program_;
    Processes::Verdict verdict_;
    // Held until the launcher is reaped: its pid is not used again before.
    std::optional<quelt::ProcessHandle> handle_;
    QTimer poll_;
};

}  // namespace

LinuxProcesses::LinuxProcesses(QString procRoot, Spawn spawn)
    : procRoot_(std::move(procRoot)), spawn_(spawn ? std::move(spawn) : Spawn(&spawnWatched)) {}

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

std::expected<LinuxProcesses::Command, LaunchFailure> LinuxProcesses::command(
    const quelt::FoundGame::Launch& launch) {
    auto c = programOf(launch);
    if (c) c->launcher = handsOver(c->program) ? Launcher::handsOver : Launcher::game;
    return c;
}

std::expected<LinuxProcesses::Command, LaunchFailure> LinuxProcesses::programOf(
    const quelt::FoundGame::Launch& launch) {
    const QString target = launch.target();
    if (launch.isUrl()) return openURL(target);
    if (launch.isProgram()) {
        if (!isExecutableFile(target)) return failure(Failure::Kind::missing, target);
        return Command{target, launch.arguments(), folderOf(target)};
    }
    // An application: a desktop entry, or an executable file (an AppImage,
    // a game's own program).
    if (DesktopEntry::isEntryPath(target) && QFileInfo(target).isAbsolute())
        return fromDesktopEntry(target, launch.arguments());
    if (isExecutableFile(target)) return Command{target, launch.arguments(), folderOf(target)};
    return failure(Failure::Kind::missing, target);
}

std::expected<Launcher, LaunchFailure> LinuxProcesses::start(const quelt::FoundGame::Launch& launch,
                                                             Verdict verdict) {
    const auto c = command(launch);
    if (!c) return std::unexpected(c.error());
    if (const auto spawned = spawn_(*c, std::move(verdict)); !spawned)
        return std::unexpected(spawned.error());
    return c->launcher;
}

std::expected<void, LaunchFailure> LinuxProcesses::spawnWatched(const Command& command,
                                                                Verdict verdict) {
    const QByteArray program = QFile::encodeName(command.program);
    const QByteArray folder = QFile::encodeName(command.workingFolder);
    QList<QByteArray> words{program};
    for (const QString& argument : command.arguments) words.append(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (!folder.isEmpty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    // The game starts with no blocked signals and every signal's default
    // action, whatever Vesk set for itself.
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) return failure(Failure::Kind::missing, command.program);
    new LaunchWatch(pid, QFileInfo(command.program).fileName(), std::move(verdict));
    return {};
}

std::shared_ptr<Processes> Processes::system() {
    static const auto instance = std::make_shared<LinuxProcesses>();
    return instance;
}

}  // namespace vesk::platform
