// The one-time installation of the tunnel service, run as root with the
// user's approval (the application starts it through pkexec): the program
// copied root-owned to its fixed place, the systemd socket and service units
// written (the socket open to all, the service serving only the approving
// user), and the socket started. Where systemd does not run, the program is
// installed and the service is started in the foreground by hand.
//
// No shell and no outside path is used: units are written as files, and
// systemctl is run with argument lists.
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace vesk::tunnel::ServiceInstall {

// Where the service program lives once installed.
QString installedProgram();
QString socketUnitPath();
QString serviceUnitPath();
QString defaultSocket();
QString defaultStateFolder();

// The exit codes of --install, read by the application.
enum Result : int {
    installed = 0,
    notRoot = 1,
    copyFailed = 2,
    coreMissing = 3,
    systemdFailed = 4,
    programMismatch = 5,
};

// The units' texts. The core path must already be checked.
QString serviceUnit(const QString& core, uid_t user);
QString socketUnit();

// Installs the running program; `user` is the approving user (pkexec's
// PKEXEC_UID), `core` the core program as the user's setting names it,
// `sha256` the hash (hex) of the program the application was built with:
// the bytes copied are the bytes hashed, and another program is refused.
Result install(const QString& core, uid_t user, const QString& sha256);

// Whether `bytes` hash to `sha256` (hex, either case).
bool matches(const QByteArray& bytes, const QString& sha256);

}  // namespace vesk::tunnel::ServiceInstall
