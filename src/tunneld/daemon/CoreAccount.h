// The core's own system account: no home, no login, no group but its own.
// The core runs as it without any capability, and policy routing knows the
// core's traffic by it; so it must be an account no person uses: one of the
// machine's own (in /etc/passwd, not a directory service's), in the system's
// range of ids, with no shell to log in with.
#pragma once

#include "CoreLauncher.h"

#include <QByteArrayView>
#include <QString>

#include <expected>

namespace vesk::tunnel::CoreAccount {

// The account the service uses unless told otherwise.
QString standardName();

// The account's ids when `passwd` (the text of /etc/passwd) holds it as the
// core's account may be, under the system range of `loginDefs` (the text of
// /etc/login.defs; shadow's defaults where it names none); otherwise the
// reason, for the administrator.
std::expected<CoreUser, QString> check(const QString& name, QByteArrayView passwd,
                                       QByteArrayView loginDefs);

// The same, of this machine's files.
std::expected<CoreUser, QString> find(const QString& name);

// The account's ids; when no account of that name exists at all, it is made
// first (as a system account, by the system's useradd). An account that is
// there but is not one the core may run as is refused, never changed.
std::expected<CoreUser, QString> ensure(const QString& name);

}  // namespace vesk::tunnel::CoreAccount
