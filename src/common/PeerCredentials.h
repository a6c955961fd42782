// Who is at the other end of a connected local socket, as the kernel tells
// it (SO_PEERCRED): a peer cannot claim another process or user.
#pragma once

#include <QtGlobal>

#include <optional>

#include <sys/socket.h>

namespace quelt {

inline std::optional<ucred> peerCredentials(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials;
}

}  // namespace quelt
