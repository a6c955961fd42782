/*
 * Defines the logging category that tunnelLog() hands to Qt's logging macros.
 */
#include "tunnel/TunnelLog.h"

namespace quelt {

Q_LOGGING_CATEGORY(tunnelLog, "app.quelt.mac.tunnel")

}  // namespace quelt
