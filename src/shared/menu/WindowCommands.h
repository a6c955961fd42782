// The window commands of the main menu ("Закрыть", "Свернуть", "Масштаб",
// "Во весь экран", "Скрыть Vesk", "Показать все", "Все окна — на передний
// план"), acting on the program's own windows as the desktop's window
// manager allows.
#pragma once

#include <QString>

namespace vesk::WindowCommands {

// Whether the action is one of these commands.
bool handles(const QString& action);
// Runs it on the focused window (or all windows); false when there is none.
bool perform(const QString& action);

}  // namespace vesk::WindowCommands
