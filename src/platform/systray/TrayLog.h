// The tray's diagnostics (its item, its popover's surfaces, sway's socket):
// one category, which a user or a test turns on or reads as one.
#pragma once

#include <QLoggingCategory>

namespace vesk::platform {

Q_DECLARE_LOGGING_CATEGORY(logTray)

}  // namespace vesk::platform
