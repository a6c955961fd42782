// The keychain's log: the kit's Secret Service backend and the application's
// cache of secrets report under one name.
#pragma once

#include <QLoggingCategory>

namespace quelt {

Q_DECLARE_LOGGING_CATEGORY(keychainLog)

}  // namespace quelt
