/*
 * Defines the logging category shared by both ends of the wire.
 */
#include "wire/HelperLog.h"

namespace vesk {

Q_LOGGING_CATEGORY(logHelper, "app.quelt.mac.helper")

}  // namespace vesk
