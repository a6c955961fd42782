// One process, held from the moment it is opened: by a pidfd where the
// kernel has them, so that a pid used again meanwhile is never the one
// signalled, looked at or waited for; by its pid alone where it has none.
#pragma once

#include "Descriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

namespace quelt {

class ProcessHandle {
public:
    // The process `pid`; nothing when no such process is there.
    static std::optional<ProcessHandle> open(pid_t pid) {
        if (pid <= 0) return std::nullopt;
        Descriptor fd(int(::syscall(SYS_pidfd_open, pid, 0)));
        if (!fd && errno == ESRCH) return std::nullopt;
        ProcessHandle handle(pid, std::move(fd));
        // Without pidfds: the pid as it stands now.
        if (!handle.fd_ && handle.ended()) return std::nullopt;
        return handle;
    }

    pid_t pid() const { return pid_; }
    // Readable once the process has ended; none without pidfds, where
    // ended() is asked now and then instead.
    int descriptor() const { return fd_.get(); }

    // Whether the process has ended (also when nobody has reaped it yet).
    bool ended() const {
        if (fd_) {
            pollfd watch{fd_.get(), POLLIN, 0};
            return ::poll(&watch, 1, 0) == 1;
        }
        char name[32];
        std::snprintf(name, sizeof name, "/proc/%d/stat", int(pid_));
        const Descriptor stat(::open(name, O_RDONLY | O_CLOEXEC));
        if (!stat) return true;
        char text[512];
        const ssize_t got = ::read(stat.get(), text, sizeof text - 1);
        if (got <= 0) return true;
        text[got] = '\0';
        const char* close = std::strrchr(text, ')');
        return !close || close[1] == '\0' || close[2] == 'Z' || close[2] == 'X';
    }

    // Sends `signal`; true when it was sent or the process had ended.
    bool signal(int signal) const {
        const long sent = fd_ ? ::syscall(SYS_pidfd_send_signal, fd_.get(), signal, nullptr, 0)
                              : ::kill(pid_, signal);
        return sent == 0 || errno == ESRCH;
    }

    // Waits up to `waitMs` for the process to end; whether it did.
    bool waitEnded(int waitMs) const {
        if (fd_) {
            pollfd watch{fd_.get(), POLLIN, 0};
            for (;;) {
                const int ready = ::poll(&watch, 1, waitMs);
                if (ready >= 0 || errno != EINTR) return ready == 1;
            }
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (!ended()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

private:
    ProcessHandle(pid_t pid, Descriptor fd) : pid_(pid), fd_(std::move(fd)) {}

    pid_t pid_;
    Descriptor fd_;
};

}  // namespace quelt
