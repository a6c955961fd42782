// The one-time installation of the tunnel service, run as root with the
// user's approval (the application starts it through pkexec): the program
// copied root-owned to its fixed place, the systemd socket and service units
// and the boot step's unit written (the socket open to all, the service serving only the approving
// user), and the socket started. Where systemd does not run, the program is
// installed and the service is started in the foreground by hand.
//
// No shell and no outside path is used: units are written as files, and
// systemctl is run with argument lists.
#pragma once

#include "tunnel/TunnelWire.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <variant>

namespace vesk::tunnel::ServiceInstall {

// Where the service program lives once installed.
QString installedProgram();
QString socketUnitPath();
QString serviceUnitPath();
QString bootUnitPath();
QString defaultSocket();
QString defaultStateFolder();

// The exit codes of --install, read by the application: the wire's.
using Result = quelt::TunnelWire::InstallExit;
using enum quelt::TunnelWire::InstallExit;

// The units' texts. The core path must already be checked.
QString serviceUnit(const QString& core, uid_t user);
QString socketUnit();
// The step that closes a kept-on tunnel at boot, before any network comes up
// (and after nftables.service, whose ruleset file flushes the whole ruleset
// first); the service itself starts later, with the network.
QString bootUnit();

// The core program the units may name: its checked path, or coreMissing
// when nothing is found by that name, or coreUnsafe when what is found may
// be replaced by someone other than root, lies in a home folder the service
// does not see, or has a path a unit cannot hold.
std::variant<QString, Result> coreProgram(const QString& core);

// Installs the running program; `user` is the approving user (pkexec's
// PKEXEC_UID), `core` the core program as the user's setting names it,
// `sha256` the hash (hex) of the program the application was built with:
// the bytes copied are the bytes hashed, and another program is refused.
// An installation folder (or its parent) that is a link, or that someone
// other than root owns or may write, is refused (folderUnsafe): the copy
// would follow it, or could be swapped there.
Result install(const QString& core, uid_t user, const QString& sha256);

// Whether `bytes` hash to `sha256` (hex, either case).
bool matches(const QByteArray& bytes, const QString& sha256);

}  // namespace vesk::tunnel::ServiceInstall
