/*
 * Checks how the owner of a loopback TCP listener is found, first from a fixed kernel socket table
 * and then against a real socket opened by the test process.
 */
#include "TestSupport.h"

#include "daemon/MetricsListener.h"

#include <QTcpServer>

#include <unistd.h>

namespace vesk::tunnel {
namespace {

// As the kernel writes it on this machine (little-endian: 127.0.0.1 is
// 0100007F), trimmed to the fields read.
constexpr char table[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n"
    "   0: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 11 "
    "1\n"
    "   1: 0100007F:A0D2 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1002        0 12 "
    "1\n"
    "   2: 0100007F:A0D2 00000000:0000 0A 00000000:00000000 00:00000000 00000000   999        0 13 "
    "1\n"
    "   3: 0200007F:1F91 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1003        0 14 "
    "1\n";

// State 0A is listening and 01 is established. Rows 1 and 2 share address and port, so the answer
// for A0D2 must be 999 from the listening row, not 1002 from the connection.
TEST(MetricsListener, FindsTheOwnerOfTheLoopbackListenerOnly) {
    const struct {
        quint16 port;
        std::optional<uid_t> owner;
    } cases[] = {
        {0xA0D2, 999},           // the listener, not the connection on the same port
        {0x1F90, std::nullopt},  // the wildcard address is not loopback's own
        {0x1F91, std::nullopt},  // 127.0.0.2
        {0x1234, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MetricsListener::owner(table, c.port), c.owner) << c.port;
    EXPECT_EQ(MetricsListener::owner("", 0xA0D2), std::nullopt);
    // Address, port and state all match here; the uid column holds a word instead of a number, so
    // there is no owner to report.
    EXPECT_EQ(MetricsListener::owner("header\n 0: 0100007F:A0D2 0:0 0A x y z nobody\n", 0xA0D2),
              std::nullopt);
}

TEST(MetricsListener, SeesWhoHoldsARealListener) {
    QTcpServer server;
    // Port 0 lets the system choose a free port.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(MetricsListener::ownedBy(::getuid(), server.serverPort()));
    EXPECT_FALSE(MetricsListener::ownedBy(::getuid() + 1, server.serverPort()));
    // Read before close(), after which serverPort() returns 0.
    const quint16 port = server.serverPort();
    server.close();
    EXPECT_FALSE(MetricsListener::ownedBy(::getuid(), port));
}

}  // namespace
}  // namespace vesk::tunnel
