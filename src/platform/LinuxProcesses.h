// The process list from /proc, and game starts: a program of its own
// session, outside Vesk's, watched until it ends so that a launcher that
// refuses the game (flatpak without the application, a URL no program
// opens), however long it takes on a busy machine, is told apart from one
// that handed the game over.
#pragma once

#include "Processes.h"

#include <functional>

namespace vesk::platform {

class LinuxProcesses final : public Processes {
public:
    // What start() runs for a launch: the program, its arguments and its
    // working folder. A URL is opened by the desktop's opener found on PATH.
    struct Command {
        QString program;
        QStringList arguments;
        QString workingFolder;
        bool operator==(const Command&) const = default;
    };

    // Runs one command and answers through the verdict later, as start()
    // promises; the seam lets tests see what would run.
    using Spawn = std::function<std::expected<void, LaunchFailure>(const Command&, Verdict)>;

    // procRoot: the process file system; spawn: by default spawnWatched.
    explicit LinuxProcesses(QString procRoot = QStringLiteral("/proc"), Spawn spawn = {});

    QStringList running() const override;
    std::expected<void, LaunchFailure> start(const quelt::FoundGame::Launch& launch,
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
    QString procRoot_;
    Spawn spawn_;
};

}  // namespace vesk::platform
