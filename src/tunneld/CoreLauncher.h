// Starts the proxy core the way the service runs it: as its own unprivileged
// account without any capability (it attaches to the tunnel interface the
// service made for that account), with no way to gain more, killed when the
// service dies, with nothing inherited but the standard streams, with an
// environment of PATH alone and "/" as working folder. The
// configuration goes to its standard input and nowhere else: never on a
// command line, never in a file.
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

    // The account's ids; nothing for an unknown name or for root.
    static std::optional<CoreUser> named(const QString& name);
};

namespace CoreLauncher {

// The core program when it may be run by the service: an absolute path (a
// bare name is looked up in the system's program folders, never in a
// caller's PATH) to a regular, executable file owned by root that no one else
// can write, in a folder no one else can write. Nothing otherwise.
std::optional<QString> checkedProgram(const QString& core);

// The core's arguments: read the configuration from standard input as JSON.
QStringList arguments();

// A started core process (its parent is `parent`); the configuration is
// written to its standard input once it runs, then the input is closed.
// With `resolverFile`, the core sees that file as /etc/resolv.conf (in a
// mount namespace of its own) and nothing else of the system changes.
QProcess* start(const QString& program, const CoreUser& user, const QByteArray& config,
                QObject* parent, const QString& resolverFile = {});

}  // namespace CoreLauncher

}  // namespace vesk::tunnel
