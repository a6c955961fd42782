// The operating system's processes as the game booster needs them: the
// executable paths of the running programs (to recognise a game in play) and
// the start of a game the way its launch recipe says. Implementations never
// go through a shell and never read a process's arguments or environment.
#pragma once

#include "booster/FoundGame.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace vesk::platform {

// Why a game did not start.
struct LaunchFailure {
    enum class Kind {
        unknown,  // the recipe names nothing this machine can start
        missing,  // its program (or the launcher it goes through) is not there
        exited,   // the launcher ended with an error status (`code`)
        crashed,  // the launcher was ended by a signal (`code`)
    };
    Kind kind = Kind::unknown;
    // The file name of the program that was to run or ran ("flatpak").
    QString program;
    int code = 0;
    bool operator==(const LaunchFailure&) const = default;
};

class Processes {
public:
    virtual ~Processes() = default;

    // The executable paths of every running process whose path could be
    // read, in the system's order; the same path may come more than once.
    // Safe to call from any thread.
    virtual QStringList running() const = 0;

    // How a start went once its launcher has ended: nothing when it ended
    // well (it handed the game over), else why it failed.
    using Verdict = std::function<void(std::optional<LaunchFailure> failure)>;

    // Starts a game. A URL goes to the desktop's URL handler, a program runs
    // with its argument list, an application (a desktop entry or an
    // executable file) runs its program with the entry's arguments followed
    // by the given ones. A start that cannot be made answers why at once
    // (and `verdict` is never called); a start made is answered later,
    // once, through `verdict`, on the GUI thread, when its launcher ends: a
    // launcher (flatpak, a URL handler) that refuses the game ends with an
    // error. A launcher that runs on (the game itself, or one that stays
    // with it) answers only when it ends; the booster takes its game seen
    // running as started meanwhile.
    // Called on the GUI thread.
    virtual std::expected<void, LaunchFailure> start(const quelt::FoundGame::Launch& launch,
                                                     Verdict verdict) = 0;

    // This machine's processes.
    static std::shared_ptr<Processes> system();
};

}  // namespace vesk::platform
