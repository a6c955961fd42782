// The program's own parts for the application's owner: the connection model
// over the tunnel service and the setup store, the booster, the cinema and
// booster windows, the reminders, the updater, and the desktop's services.
#pragma once

#include "AppDelegate.h"

namespace vesk::AppParts {

// Everything the program's own, the tray item with its panel included.
AppDelegate::Parts live();

}  // namespace vesk::AppParts
