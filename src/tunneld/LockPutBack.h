// The lock's rules and routes put back in one step, in the service's own
// process: every rule and route of the set is asked of the kernel in one
// netlink message, each to be added only where no equal one stands. The
// kernel refuses those that stand and leaves them as they are, so what
// stands is never away, not even for a moment, and what someone took away
// is added back in place; nothing is held unreachable meanwhile and no
// program is started. The kernel's answer to each is the answer to whether
// it stands now, so no reading after the step is needed, and a deletion
// that comes after it is told by the kernel's news like the first.
//
// The set is given as the `ip` argument lists the policy routes are written
// with (PolicyRoutes), in the few forms they take: `rule add` with its
// priority and selectors, `route replace` of an unreachable default or of a
// default by a next hop, and `nexthop replace` over a device.
#pragma once

#include "PolicyRoutes.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

namespace vesk::tunnel::LockPutBack {

// The kernel's request that adds what `arguments` add, only where no equal
// rule, route or next hop stands; none for a command of another form.
std::optional<QByteArray> request(const QStringList& arguments, quint32 sequence);

// Every command asked in one step. True when each stands now: added, or
// refused because it stood. False when the kernel could not be asked, a
// command has no request, or one was refused for another reason.
bool putBack(const QList<PolicyRoutes::Command>& commands);

}  // namespace vesk::tunnel::LockPutBack
