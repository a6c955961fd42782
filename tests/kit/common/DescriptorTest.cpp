// One owner closes a descriptor, once: moves hand it on, a moved-from
// handle holds nothing, and a handle given another descriptor closes the
// one it held.
#include "Descriptor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(Descriptor, TheLastOwnerClosesItOnceAndAMovedFromHandleHoldsNothing) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        quelt::Descriptor first(fd);
        quelt::Descriptor second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(first.get(), -1);
        quelt::Descriptor third;
        third = std::move(second);
        EXPECT_FALSE(second.valid());
        EXPECT_EQ(third.get(), fd);
        EXPECT_TRUE(isOpen(fd));
    }
    EXPECT_FALSE(isOpen(fd));
}

TEST(Descriptor, AHandleGivenAnotherClosesTheOneItHeldAndReleaseHandsItOn) {
    const int one = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int two = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    quelt::Descriptor held(one);
    held.reset(two);
    EXPECT_FALSE(isOpen(one));
    EXPECT_TRUE(isOpen(two));
    quelt::Descriptor other(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int moved = other.get();
    held = std::move(other);
    EXPECT_FALSE(isOpen(two));
    const int handed = held.release();
    EXPECT_EQ(handed, moved);
    EXPECT_FALSE(held.valid());
    EXPECT_TRUE(isOpen(handed));
    ::close(handed);
    // A failed open held is no descriptor at all.
    EXPECT_FALSE(quelt::Descriptor(::open("/nonexistent/file", O_RDONLY)).valid());
}

}  // namespace
