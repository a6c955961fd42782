// The operating system's processes as the game booster needs them: the
// executable paths of the running programs (to recognise a game in play) and
// the start of a game the way its launch recipe says. Implementations never
// go through a shell and never read a process's arguments or environment.
#pragma once

#include "booster/FoundGame.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vesk::platform {

class Processes {
public:
    virtual ~Processes() = default;

    // The executable path of every running process whose path could be
    // read, in the system's order; the same path may come more than once.
    // Safe to call from any thread.
    virtual QStringList running() const = 0;

    // Starts a game; true when the start was handed to the system. A URL
    // goes to the desktop's URL handler, a program runs with its argument
    // list, an application (a desktop entry or an executable file) runs its
    // program with the entry's arguments followed by the given ones.
    // Called on the GUI thread.
    virtual bool start(const quelt::FoundGame::Launch& launch) = 0;

    // This machine's processes.
    static std::shared_ptr<Processes> system();
};

}  // namespace vesk::platform
