/*
 * Walks descriptor numbers upward, asks for each one's interface name and returns the first whose
 * name begins with the tunnel's prefix. The query is a parameter, so the walk itself makes no
 * system call.
 */
#include "tunnel/TunnelDescriptor.h"

#include <QString>

#include <cstring>

#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>

namespace quelt::TunnelDescriptor {

namespace {

constexpr int lastDescriptor = 1023;

std::optional<std::array<char, 16>> tunInterfaceName(int fd) {
    static_assert(IFNAMSIZ == 16);
    ifreq request{};
    // A closed descriptor or one that is not a tun device fails here, which only moves the search
    // on to the next number.
    if (::ioctl(fd, TUNGETIFF, &request) != 0) return std::nullopt;
    std::array<char, 16> name{};
    std::memcpy(name.data(), request.ifr_name, name.size());
    return name;
}

}  // namespace

std::optional<qint32> find() {
    return find(tunInterfaceName);
}

std::optional<qint32> find(const NameQuery& interfaceName) {
    const QString prefix = QString::fromUtf8(interfacePrefix);
    for (int fd = 0; fd <= lastDescriptor; ++fd) {
        const std::optional<std::array<char, 16>> buffer = interfaceName(fd);
        if (!buffer) continue;
        const void* zero = std::memchr(buffer->data(), 0, buffer->size());
        if (!zero) continue;
        const auto length = static_cast<const char*>(zero) - buffer->data();
        if (QString::fromUtf8(buffer->data(), length).startsWith(prefix)) return fd;
    }
    return std::nullopt;
}

}  // namespace quelt::TunnelDescriptor
