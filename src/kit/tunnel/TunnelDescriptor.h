// Finds the open file descriptor of the tunnel's tun device, which the core
// is told about through XrayConfig::putTunDescriptor. When none is found,
// XrayFailure::noTunnelDescriptor() is the failure to report.
#pragma once

#include <QByteArrayView>

#include <array>
#include <functional>
#include <optional>

namespace quelt::TunnelDescriptor {

// The tunnel's interface is named like the tun inbound of the core's
// configuration ("xray0").
inline constexpr QByteArrayView interfacePrefix = "xray";

// The interface-name buffer of one descriptor (16 bytes, as the kernel fills
// it), or nothing when the descriptor is not a tun device.
using NameQuery = std::function<std::optional<std::array<char, 16>>(int fd)>;

// The lowest descriptor from 0 to 1023 that is a tun device whose interface
// name starts with interfacePrefix; nothing otherwise. Changes no descriptor.
std::optional<qint32> find();

// The same search with the name query given (find() asks the kernel with
// TUNGETIFF). A buffer without a terminating zero byte does not qualify.
std::optional<qint32> find(const NameQuery& interfaceName);

}  // namespace quelt::TunnelDescriptor
