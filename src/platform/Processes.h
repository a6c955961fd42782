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

// What runs for a start made, and so when the start is decided.
enum class Launcher {
    // The game's own program, or a program that stays with its game
    // (Steam): handed to the system, the game has started, whatever the
    // program says when it ends, maybe hours later.
    game,
    // A launcher whose job is to hand the game to another program (the
    // desktop's URL opener, flatpak): one that fails within its hand-over
    // failed the game; one that stays past it has handed the game over.
    handsOver,
};

class Processes {
public:
    virtual ~Processes() = default;

    // The executable paths of every running process whose path could be
    // read, in the system's order; the same path may come more than once.
    // Safe to call from any thread.
    virtual QStringList running() const = 0;

    // How a start's launcher ended: nothing when it ended well, else why it
    // failed.
    using Verdict = std::function<void(std::optional<LaunchFailure> failure)>;

    // Starts a game. A URL goes to the desktop's URL handler, a program runs
    // with its argument list, an application (a desktop entry or an
    // executable file) runs its program with the entry's arguments followed
    // by the given ones. A start that cannot be made answers why at once
    // (and `verdict` is never called); a start made answers what kind of
    // program runs for it, and `verdict` tells later, once, on the GUI
    // thread, how that program ended (a launcher that refuses the game,
    // flatpak or a URL handler, ends with an error). A program that runs on
    // (the game itself, or one that stays with it) answers only when it
    // ends.
    // Called on the GUI thread.
    virtual std::expected<Launcher, LaunchFailure> start(const quelt::FoundGame::Launch& launch,
                                                         Verdict verdict) = 0;

    // This machine's processes.
    static std::shared_ptr<Processes> system();
};

}  // namespace vesk::platform
