/*
 * Defines the logging category that the header declares for its users.
 */
#include "store/KeychainLog.h"

namespace quelt {

Q_LOGGING_CATEGORY(keychainLog, "app.quelt.keychain")

}  // namespace quelt
