// The core's own system account: no home, no login, no group but its own.
// The core runs as it without any capability, and policy routing knows the
// core's traffic by it.
#pragma once

#include "CoreLauncher.h"

#include <QString>

#include <optional>

namespace vesk::tunnel::CoreAccount {

// The account the service uses unless told otherwise.
QString standardName();

// The account's ids; when it does not exist yet, it is made first (as a
// system account, by the system's useradd). Nothing for a name that is not
// a plain account name, for root, or when making it failed.
std::optional<CoreUser> ensure(const QString& name);

}  // namespace vesk::tunnel::CoreAccount
