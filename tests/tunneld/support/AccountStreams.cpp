/*
 * Describes four streams to the far host, crossing IPv4 and IPv6 with bound and unbound sockets,
 * and hands them to `counted_` to be sent as `otherAccount`. `start` must succeed before `leaks`
 * means anything: it opens the test's namespace, starts counters and senders, then takes the first
 * reset.
 */
#include "AccountStreams.h"

#include "AccountSends.h"

#include <QStringList>

namespace vesk::tunnel::fixture {

using namespace Qt::StringLiterals;

namespace {

// To the host beyond the LAN's router (TestLan's `beyond`, `beyond6`).
constexpr quelt::test::DatagramStream streams[] = {
    {"unbound IPv4", false, false, "198.51.100.77", 9, 42001},
    {"bound IPv4", false, true, "198.51.100.77", 9, 42002},
    {"unbound IPv6", true, false, "2001:db8:99::77", 9, 42003},
    {"bound IPv6", true, true, "2001:db8:99::77", 9, 42004},
};

}  // namespace

AccountStreams::AccountStreams(NetworkSpaces& spaces)
    : spaces_(spaces), counted_(streams, otherAccount) {}

QString AccountStreams::start() {
    const quelt::Descriptor space = spaces_.namespaceFile();
    if (!space.valid()) return u"the test's namespace cannot be entered"_s;
    if (const QString failed = counted_.start(
            {spaces_.ip_, u"netns"_s, u"exec"_s, spaces_.lanNs_, spaces_.nft_}, space.get());
        !failed.isEmpty())
        return failed;
    // This reset sets the baseline, so datagrams counted during the start are left out. If it
    // fails, the whole start is reported as failed.
    return reset() ? QString() : u"the LAN's counters cannot be read"_s;
}

}  // namespace vesk::tunnel::fixture
