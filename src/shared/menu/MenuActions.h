// Who answers each action of the main menu: the cinema page's commands and
// its editing commands belong to the cinema window, the program's own
// commands to the program's owner, the window commands to the focused
// window. The tray program and the web helper route by the same tables.
#pragma once

#include "RawValue.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vesk {

// The commands the cinema window runs in its page.
enum class PageCommand {
    reload,
    back,
    forward,
    search,
    go,
    zoomIn,
    zoomOut,
    zoomReset,
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
};

namespace MenuActions {

// The page command a menu action stands for (the cinema's own commands).
std::optional<PageCommand> pageCommand(const QString& action);
// The editing command of the menu bar that the page answers.
std::optional<PageCommand> editCommand(const QString& action);
// The owner's own commands, always reachable.
const QStringList& ownCommands();
bool isOwnCommand(const QString& action);

}  // namespace MenuActions

}  // namespace vesk

namespace quelt {

template <>
struct RawTexts<vesk::PageCommand> {
    using C = vesk::PageCommand;
    static constexpr std::array table{
        RawText<C>{C::reload, "reload"},   RawText<C>{C::back, "back"},
        RawText<C>{C::forward, "forward"}, RawText<C>{C::search, "search"},
        RawText<C>{C::go, "go"},           RawText<C>{C::zoomIn, "zoomIn"},
        RawText<C>{C::zoomOut, "zoomOut"}, RawText<C>{C::zoomReset, "zoomReset"},
        RawText<C>{C::undo, "undo"},       RawText<C>{C::redo, "redo"},
        RawText<C>{C::cut, "cut"},         RawText<C>{C::copy, "copy"},
        RawText<C>{C::paste, "paste"},     RawText<C>{C::selectAll, "selectAll"},
    };
};

}  // namespace quelt
