// The booster's touch on the desktop's programs: the running programs'
// paths, starting a game, and what an application the user chose looks like
// (its shown name and the folder its programs live in).
#pragma once

#include "Processes.h"

#include "booster/FoundGame.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>

namespace vesk {

class DesktopGames {
public:
    explicit DesktopGames(
        std::shared_ptr<platform::Processes> processes = platform::Processes::system());

    // The executable paths of the running programs (any thread).
    QStringList running() const { return processes_->running(); }
    // Starts a game: what runs for it, or why not at once; how it ended
    // later through `verdict` (Processes::start).
    std::expected<platform::Launcher, platform::LaunchFailure> start(
        const quelt::FoundGame::Launch& launch, platform::Processes::Verdict verdict) {
        return processes_->start(launch, std::move(verdict));
    }

    // The name a file manager shows for an application: a desktop entry's
    // (Russian) name, else the file or folder name.
    static QString displayName(const QString& path);

    // Why an application has no program folder of its own.
    enum class NoFolder {
        unknown,  // the file is gone, or its desktop entry names no program found
        shared,   // the root, a top-level folder, a shared folder of system
                  // programs, the home folder or one just below it: routing
                  // it would route every program there
    };

    // The folder whose programs count as the application, ending in "/":
    // a folder itself, the folder of an executable, or the folder of a
    // desktop entry's program.
    static std::expected<QString, NoFolder> programFolder(const QString& path);

    // Whether routing every program under this folder would take in much
    // more than one game.
    static bool isTooWide(const QString& folder);

private:
    std::shared_ptr<platform::Processes> processes_;
};

}  // namespace vesk
