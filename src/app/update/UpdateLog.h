// The self-updater's log, shared by the updater and the shell that starts
// its checks.
#pragma once

#include <QLoggingCategory>

namespace vesk {

Q_DECLARE_LOGGING_CATEGORY(updateLog)

}  // namespace vesk
