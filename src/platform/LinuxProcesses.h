// The process list from /proc and game starts through QProcess and the
// desktop's URL opener.
#pragma once

#include "Processes.h"

#include <functional>

namespace vesk::platform {

class LinuxProcesses final : public Processes {
public:
    // Starts one detached program with its arguments in a working folder;
    // true when it was started. The seam lets tests see what would run.
    using Spawn = std::function<bool(const QString& program, const QStringList& arguments,
                                     const QString& workingFolder)>;

    // procRoot: the process file system; spawn: the detached start, by
    // default QProcess with output and errors sent to the null device.
    explicit LinuxProcesses(QString procRoot = QStringLiteral("/proc"), Spawn spawn = {});

    QStringList running() const override;
    bool start(const quelt::FoundGame::Launch& launch) override;

    // The real detached start.
    static bool spawnDetached(const QString& program, const QStringList& arguments,
                              const QString& workingFolder);

    // What start() would run for a launch: the program, its arguments and its
    // working folder; nothing when the launch is refused. A URL is opened by
    // the desktop's opener found on PATH.
    struct Command {
        QString program;
        QStringList arguments;
        QString workingFolder;
        bool operator==(const Command&) const = default;
    };
    static std::optional<Command> command(const quelt::FoundGame::Launch& launch);

private:
    QString procRoot_;
    Spawn spawn_;
};

}  // namespace vesk::platform
