// One open descriptor and its one owner: closed when the owner goes, handed
// on by a move, never copied. Whatever the system hands out as a number
// (a file, a socket, a pidfd) is held in one of these from the moment it is
// had, so no road forgets to close it and none closes it twice.
#pragma once

#include <unistd.h>

#include <utility>

namespace quelt {

class Descriptor {
public:
    Descriptor() = default;
    // Takes `fd` over; a negative one holds nothing.
    explicit Descriptor(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }

    // Closes what is held, and holds `fd` from now on.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd < 0 ? -1 : fd;
    }
    // Hands the descriptor to a caller that closes it from now on.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

}  // namespace quelt
