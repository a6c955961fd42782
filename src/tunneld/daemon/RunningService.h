// The service that runs at a socket path, as another start or a stop by
// hand meets it: who serves the path, whether it is a service of this
// program running as root, and asking it to end.
//
// Only a root process of this very program is asked to end; whatever else
// holds the path is refused, and nothing of it is touched. Nothing here is
// taken from a request: the path is the service's own option, the process
// is the one the kernel names as the socket's listener.
#pragma once

#include "Descriptor.h"
#include "ProcessHandle.h"

#include <QString>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <expected>
#include <optional>

namespace vesk::tunnel::RunningService {

// What stands at a socket path.
struct Found {
    enum class Kind { nothing, stale, served, busy } kind = Kind::nothing;
    // The process that listens there (served), as the kernel tells it.
    ucred listener{};
    // That process, held from before anything of it is read (served; none
    // when it is gone and another process holds its socket).
    std::optional<quelt::ProcessHandle> process{};
    // The connection that found it (served), for a request.
    quelt::Descriptor connection{};
};

// The socket address of `path`; none when it cannot be one.
std::optional<sockaddr_un> addressOf(const QString& path);

// One start or stop at a time at `path`: a lock on a file of this account's
// beside the socket (`path` + ".lock", mode 0600), which no other account
// can open and so none can hold. Waited for up to `waitMs` (a start holds
// it from its look at the path until its socket listens); none when it
// cannot be had in that time, and the caller goes on without it.
quelt::Descriptor lock(const QString& path, int waitMs);

// What stands at `address` now.
Found look(const sockaddr_un& address);

// Whether what holds the path is this program running as root: a service
// of this program, of this build or another, and no one else's process.
// Its program is read only while the process found is still the one that
// listened, so a pid used again meanwhile is never taken for it.
bool isOurService(const Found& found);

// The line that refuses a path another program serves.
QString servedBy(const QString& path, const ucred& listener);

// Asks the service to end, as its service manager would, and waits up to
// `waitMs` for it; whether it ended.
bool endService(const quelt::ProcessHandle& process, int waitMs);

// Asks the service at `path` to stop its tunnel for a restart, as the
// application stops it to start it again: the lock stands on through the
// service's own restart that follows (an update), until the application's
// next start is up, or the hold's bound ends it. Only this program's root
// service is asked, and only one that tells it holds such a stop across
// its own restart: an older one might take it for the user's stop and
// give up a kept-on tunnel. Whether it took the stop.
bool stopForRestart(const QString& path, int waitMs = 5000);

// Ends the service at `path`, as its user asks: its tunnel stopped (the
// lock and a kept start go with it), then the program. The pid
// that ended, nothing when no service ran there; the refusal's line
// when what serves there is not this program's root service. A service
// still starting there (bound, not yet listening) is waited for.
std::expected<std::optional<pid_t>, QString> stopService(const QString& path, int waitMs = 10000);

}  // namespace vesk::tunnel::RunningService
