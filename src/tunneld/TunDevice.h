// What the service asks the kernel about the tunnel interface it made.
#pragma once

#include <QString>

#include <sys/types.h>

namespace vesk::tunnel::TunDevice {

// Whether an interface of that name exists.
bool exists(const QString& name);
// Whether it is a persistent tunnel device owned by `owner`: the kind the
// service makes for the core, and no one else's interface.
bool madeFor(const QString& name, uid_t owner);
// Whether a program holds the device open and the link is up: the core has
// attached to it.
bool attached(const QString& name);
// Has the system pass over routes through the device while no program holds
// it: with the core gone (a crash, a killed service) the unreachable routes
// behind them answer, and nothing waits in a queue no one reads.
void ignoreRoutesWhileDetached(const QString& name);

}  // namespace vesk::tunnel::TunDevice
