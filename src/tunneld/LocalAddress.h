// Whether an address a configuration names is this machine or its local
// network, which the core may not be pointed at: its account stays outside
// the tunnel, so whatever it dials there is reached from inside the machine.
//
// Pure: no I/O, any thread. Names are not resolved: only "localhost" and the
// names under it are known to be this machine without asking anyone.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace vesk::tunnel::LocalAddress {

// True for loopback, unspecified, link-local, private, carrier-grade NAT and
// broadcast IPv4 (in every form the system's reader takes: "127.1",
// "0x7f000001"), for IPv6 loopback, unspecified, link-local, site-local and
// unique-local addresses and IPv4 ones mapped into IPv6, with or without
// brackets or a zone, and for "localhost" and the names under it.
bool isLocal(QStringView host);

// The host of "host", "host:port", "[v6]" or "[v6]:port"; a bare IPv6 address
// is its own host.
QString hostOf(QStringView address);

// The host of a URL "scheme://host[:port]/...", nothing when the text does
// not read as one or names no host.
std::optional<QString> urlHost(QStringView url);

}  // namespace vesk::tunnel::LocalAddress
