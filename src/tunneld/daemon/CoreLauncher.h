// Starts the proxy core the way the service runs it: as its own unprivileged
// account with no capability at all (bounding, permitted, effective,
// inheritable and ambient sets empty), with no way to gain one, killed when
// the service dies, with nothing inherited but the standard streams and the
// tunnel device the service opened for it, with an environment of PATH and
// that descriptor's number alone and "/" as working folder. The core cannot
// change the tunnel device's owner, lifetime or kind through the descriptor
// either, nor make or enter a namespace: those requests fail. The configuration goes to its
// standard input and nowhere else: never on a command line, never in a file.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>
#include <optional>

class QProcess;
class QObject;

namespace vesk::tunnel {

struct CoreUser {
    uid_t uid = 0;
    gid_t gid = 0;
    bool operator==(const CoreUser&) const = default;
};

namespace CoreLauncher {

// Where the core program is, before any check: an absolute path as given
// when something is there, a bare name looked up in the system's program
// folders (never in a caller's PATH). Nothing when there is none.
std::optional<QString> foundProgram(const QString& core);

// The core program when it may be run by the service: an absolute path (a
// bare name is looked up in the system's program folders, never in a
// caller's PATH) to a regular, executable file owned by root that no one else
// can write, in a folder no one else can write. Nothing otherwise.
std::optional<QString> checkedProgram(const QString& core);

// The core's arguments: read the configuration from standard input as JSON.
QStringList arguments();

// The environment variable the core reads the tunnel device's descriptor from.
QString tunnelDescriptorVariable();

// A started core process (its parent is `parent`), given `tunnel` (a
// descriptor of the tunnel device, which the caller still closes); the
// configuration is written to its standard input once it runs, then the
// input is closed.
QProcess* start(const QString& program, const CoreUser& user, const QByteArray& config, int tunnel,
                QObject* parent);

}  // namespace CoreLauncher

}  // namespace vesk::tunnel
