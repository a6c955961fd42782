// The program's own parts for the application's owner: the connection model
// over the tunnel service and the setup store, the booster, the cinema and
// booster windows, the reminders, the updater, and the desktop's services.
#pragma once

#include "AppDelegate.h"

#include <QDBusConnection>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vesk::AppParts {

// The booster's chooser of an own game: the desktop's file chooser (the
// portal on `bus` where one answers, else Qt's dialog) for one program.
std::function<QCoro::Task<std::optional<QString>>()> gameChooser(QDBusConnection bus);

// Everything the program's own, the tray item with its panel included.
AppDelegate::Parts live();

}  // namespace vesk::AppParts
