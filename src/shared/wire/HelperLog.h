// The web helper's log: the tray program's side, the helper's own and the
// wire between them report under one name.
#pragma once

#include <QLoggingCategory>

namespace vesk {

Q_DECLARE_LOGGING_CATEGORY(logHelper)

}  // namespace vesk
