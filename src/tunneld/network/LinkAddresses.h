// The machine's addresses read from the kernel in the service's own process
// (an rtnetlink dump of links and addresses), in the shape `ip -j addr show`
// prints them as far as the service reads them: each link's name and flags,
// and each address's family, local address, prefix length and scope. The
// service reads them at every change of the network it is told of; reading
// them starts no program.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <optional>

namespace vesk::tunnel::LinkAddresses {

// The links and their addresses as JSON; nothing when the kernel could not
// be asked.
std::optional<QByteArray> json();

// A reader of `ip` output that answers `-j addr show` here, and passes
// every other question to `ip`.
using Reader = std::function<std::optional<QByteArray>(const QStringList&)>;
Reader answeringAddresses(Reader ip);

}  // namespace vesk::tunnel::LinkAddresses
