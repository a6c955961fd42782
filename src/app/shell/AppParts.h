// The program's own parts for the application's owner: the connection model
// over the tunnel service and the setup store, the booster, the cinema and
// booster windows, the reminders, the updater, and the desktop's services.
#pragma once

#include "AppDelegate.h"

namespace vesk::AppParts {

// The connection controls (the tray item and its panel) are made by
// `connectionUI`, which the caller sets; everything else is the program's.
AppDelegate::Parts live();

}  // namespace vesk::AppParts
