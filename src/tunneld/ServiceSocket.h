// The service's listening socket at its path, and the one service behind it.
//
// One service at a time: a second one started beside a running one (an
// update by hand, a second terminal) takes the path over from it, never
// from under it. The running service is asked to end as its service
// manager would ask (SIGTERM: a kept-on tunnel stays closed meanwhile and
// the new service brings it up again), and only once it has ended is the
// path bound anew. Only a root process of this very program is asked so;
// whatever else holds the path is refused, and nothing of it is touched.
// A service removes its path on its way out only while the path is still
// the socket it bound: never one that another process holds by now.
//
// Nothing here is taken from a request: the path is the service's own
// option, the process is the one the kernel names as the socket's holder.
#pragma once

#include <QString>

#include <sys/types.h>

#include <expected>
#include <optional>

namespace vesk::tunnel {

class ServiceSocket {
public:
    // Binds `path` for this process (mode 0666: every peer is checked on
    // connection). A socket nobody serves is replaced; a service of this
    // program running as root is asked to end and waited for up to
    // `waitMs`; anything else is refused with the line that says why. The
    // socket is not listened on until listen(): a peer that reaches the
    // service finds it ready, and another start waits for that moment
    // (the socket's folder stays locked until then).
    static std::expected<ServiceSocket, QString> claim(const QString& path, int waitMs = 10000);

    // Ends the service at `path`, as its user asks: its tunnel stopped (the
    // kill switch and a kept start go with it), then the program. The pid
    // that ended, nothing when no service ran there; the refusal's line
    // when what serves there is not this program's root service.
    static std::expected<std::optional<pid_t>, QString> stopService(const QString& path,
                                                                    int waitMs = 10000);

    ServiceSocket(ServiceSocket&& other) noexcept;
    ServiceSocket& operator=(ServiceSocket&& other) noexcept;
    ServiceSocket(const ServiceSocket&) = delete;
    ServiceSocket& operator=(const ServiceSocket&) = delete;
    // Closes the socket, and removes its path while it is still this one.
    ~ServiceSocket();

    // Listens, and lets another start look at the socket. False when it
    // cannot.
    bool listen();
    // The socket's descriptor (non-blocking, close-on-exec).
    int descriptor() const { return fd_; }
    // The service that had the path before and ended for this one.
    std::optional<pid_t> replaced() const { return replaced_; }

private:
    ServiceSocket() = default;
    void release();

    QString path_;
    int fd_ = -1;
    // The socket's folder, locked from the claim until listen().
    int lock_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::optional<pid_t> replaced_;
};

}  // namespace vesk::tunnel
