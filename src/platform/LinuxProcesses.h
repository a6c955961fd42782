// The process list from /proc, and game starts: a program of its own
// session, outside Vesk's, watched until it ends (and reaped then), so that
// the booster hears how a launcher that hands the game over ended (flatpak
// without the application, a URL no program opens).
#pragma once

#include "Processes.h"

#include <functional>

namespace vesk::platform {

class LinuxProcesses final : public Processes {
public:
    // What start() runs for a launch: the program, its arguments, its
    // working folder, and whether it is a launcher that hands the game over
    // (the desktop's opener, which a URL goes to, and flatpak). A URL is
    // opened by the desktop's opener found on PATH.
    struct Command {
        QString program;
        QStringList arguments;
        QString workingFolder;
        Launcher launcher = Launcher::game;
        bool operator==(const Command&) const = default;
    };

    // Runs one command and answers through the verdict later, as start()
    // promises; the seam lets tests see what would run.
    using Spawn = std::function<std::expected<void, LaunchFailure>(const Command&, Verdict)>;

    // procRoot: the process file system; spawn: by default spawnWatched.
    explicit LinuxProcesses(QString procRoot = QStringLiteral("/proc"), Spawn spawn = {});

    QStringList running() const override;
    std::expected<Launcher, LaunchFailure> start(const quelt::FoundGame::Launch& launch,
                                                 Verdict verdict) override;

    // Starts the command in a session of its own (it outlives Vesk, and a
    // Ctrl-C at Vesk's terminal does not reach it), with its output and
    // errors sent to the null device and every descriptor but the standard
    // three closed; answers through `verdict` on the GUI thread once it
    // ended, and reaps it then.
    static std::expected<void, LaunchFailure> spawnWatched(const Command& command, Verdict verdict);

    // What start() would run for a launch, or why it cannot start.
    static std::expected<Command, LaunchFailure> command(const quelt::FoundGame::Launch& launch);

private:
    // The program, arguments and folder of a launch.
    static std::expected<Command, LaunchFailure> programOf(const quelt::FoundGame::Launch& launch);

    QString procRoot_;
    Spawn spawn_;
};

}  // namespace vesk::platform
