// While it lives, what this process and the programs it starts write to
// their standard error passes through a pipe: it still reaches the
// terminal as it comes, and the test can read all of it afterwards (the web
// helper's warnings, for one: the helper writes to the error output it got
// from its parent). Programs started meanwhile keep writing into the pipe
// until they end; what they write after the tee has gone is lost.
#pragma once

#include <QByteArray>
#include <QMutex>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace quelt::test {

class OutputTee {
public:
    OutputTee() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        // The write end becomes the error output that programs started
        // from now on inherit.
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
        read_ = ends[0];
        reader_ = std::thread([this] { pump(); });
    }
    ~OutputTee() {
        if (read_ < 0) return;
        std::fflush(stderr);
        // The reader drains the pipe first, then the error output comes back.
        stop_ = true;
        reader_.join();
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(read_);
    }
    OutputTee(const OutputTee&) = delete;
    OutputTee& operator=(const OutputTee&) = delete;

    // Everything written so far.
    QByteArray text() {
        std::fflush(stderr);
        QMutexLocker lock(&mutex_);
        return text_;
    }

private:
    void pump() {
        char buffer[4096];
        for (;;) {
            pollfd ready{read_, POLLIN, 0};
            // Wakes now and then to see whether the tee is going; a program
            // that still holds the pipe then keeps it from ever closing.
            const int n = ::poll(&ready, 1, 50);
            if (n > 0) {
                const ssize_t got = ::read(read_, buffer, sizeof buffer);
                if (got <= 0) return;
                [[maybe_unused]] const ssize_t echoed = ::write(saved_, buffer, size_t(got));
                QMutexLocker lock(&mutex_);
                text_.append(buffer, got);
            } else if (stop_) {
                return;
            }
        }
    }

    int read_ = -1;
    int saved_ = -1;
    std::atomic<bool> stop_ = false;
    std::thread reader_;
    QMutex mutex_;
    QByteArray text_;
};

}  // namespace quelt::test
