// The process list from /proc, and game starts: a program of its own
// session, outside Vesk's, watched only for its first seconds so that a
// launcher that refuses the game (flatpak without the application, a URL
// no program opens) is told apart from a game that runs.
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

    // How long a started launcher is watched: one that ends with an error
    // within this time failed; one still running after it started the game.
    static constexpr double launchGrace = 2.0;

    // Starts the command in a session of its own (it outlives Vesk, and a
    // Ctrl-C at Vesk's terminal does not reach it), with its output and
    // errors sent to the null device and every descriptor but the standard
    // three closed; answers through `verdict` on the GUI thread once it
    // ended or ran past `launchGrace`. The child is reaped whenever it ends.
    static std::expected<void, LaunchFailure> spawnWatched(const Command& command, Verdict verdict);

    // What start() would run for a launch, or why it cannot start.
    static std::expected<Command, LaunchFailure> command(const quelt::FoundGame::Launch& launch);

private:
    QString procRoot_;
    Spawn spawn_;
};

}  // namespace vesk::platform
