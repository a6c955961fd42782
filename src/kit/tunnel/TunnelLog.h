// The tunnel's log, one for the application and the tunnel service alike:
// a journal filtered by its name shows both sides of the wire.
#pragma once

#include <QLoggingCategory>

namespace quelt {

Q_DECLARE_LOGGING_CATEGORY(tunnelLog)

}  // namespace quelt
