/*
 * Defines the logging category that the updater's messages go to.
 */
#include "UpdateLog.h"

namespace vesk {

Q_LOGGING_CATEGORY(updateLog, "app.quelt.mac.update")

}  // namespace vesk
