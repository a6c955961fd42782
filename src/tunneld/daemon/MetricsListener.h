// Whose is the loopback listener the core's metrics are read from. The core
// serves them over TCP only, on a port any local user could take between the
// service choosing it and the core binding it; so the service reads them only
// from a listener the core's own account owns.
#pragma once

#include <QByteArrayView>

#include <optional>

#include <sys/types.h>

namespace vesk::tunnel::MetricsListener {

// The owner of the listening socket on 127.0.0.1:`port` in a table of the
// kernel's IPv4 TCP sockets (the text of /proc/net/tcp); nothing when there is
// none or the table does not read.
std::optional<uid_t> owner(QByteArrayView table, quint16 port);

// Whether `user` owns that listener now, in the service's network namespace.
bool ownedBy(uid_t user, quint16 port);

}  // namespace vesk::tunnel::MetricsListener
