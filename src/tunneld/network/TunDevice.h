// What the service asks the kernel about the tunnel interface it made.
#pragma once

#include "Descriptor.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace vesk::tunnel::TunDevice {

// Whether an interface of that name exists.
bool exists(const QString& name);
// Whether `ip -d -j link show dev NAME` output shows a persistent tunnel
// device owned by `owner`: the kind the service makes for the core, and no
// one else's interface. (Asked of the kernel through ip, whatever the
// service's view of /sys.)
bool madeFor(const QByteArray& linkJson, uid_t owner);
// Whether a program holds the device open and the link is up: the core has
// attached to it.
bool attached(const QString& name);
// Whether the link exists and is set up, whoever holds it: someone may set
// it down or delete it while the core holds it, and it carries nothing.
bool up(const QString& name);
// A descriptor of the device, for the core: the core then needs neither the
// device node nor any privilege to attach. Closed at every exec; none when
// the device cannot be had.
quelt::Descriptor openDescriptor(const QString& name);

}  // namespace vesk::tunnel::TunDevice
