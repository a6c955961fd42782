// A process held by its handle: signalled and waited for as that process,
// told ended as soon as it ends (before anyone reaps it), and a pid whose
// process is gone is no handle at all.
#include "ProcessHandle.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace {

// A child that waits until it is signalled.
pid_t waitingChild() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;) ::pause();
    }
    return pid;
}

TEST(ProcessHandle, ASignalledProcessIsToldEndedBeforeItIsReaped) {
    const pid_t pid = waitingChild();
    ASSERT_GT(pid, 0);
    std::optional<quelt::ProcessHandle> handle = quelt::ProcessHandle::open(pid);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->pid(), pid);
    EXPECT_FALSE(handle->ended());
    EXPECT_FALSE(handle->waitEnded(0));
    EXPECT_TRUE(handle->signal(SIGTERM));
    EXPECT_TRUE(handle->waitEnded(30000));
    // Not reaped yet: the pid is still the child's, and it has ended.
    EXPECT_TRUE(handle->ended());
    EXPECT_EQ(::kill(pid, 0), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // Signalling a process that is gone is no failure.
    EXPECT_TRUE(handle->signal(SIGTERM));
    EXPECT_TRUE(handle->ended());
}

TEST(ProcessHandle, APidWithNoProcessIsNoHandle) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    // Gone and reaped (its pid not yet used again: pids go round slowly).
    EXPECT_FALSE(quelt::ProcessHandle::open(pid));
    EXPECT_FALSE(quelt::ProcessHandle::open(0));
    EXPECT_FALSE(quelt::ProcessHandle::open(-1));
}

}  // namespace
