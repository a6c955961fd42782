/*
 * Defines the logging category object that the header only declares.
 */
#include "TrayLog.h"

namespace vesk::platform {

Q_LOGGING_CATEGORY(logTray, "app.quelt.mac.tray")

}  // namespace vesk::platform
