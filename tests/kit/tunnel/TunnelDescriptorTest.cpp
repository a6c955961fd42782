/*
 * Checks the search for the tunnel's descriptor, which asks a query for the device name behind
 * each number and returns the lowest match. A scripted query stands in for the system, except in
 * the last test.
 */
#include "tunnel/TunnelDescriptor.h"

#include "TestSupport.h"

#include <QMap>

#include <cstring>

using namespace quelt;

namespace {

std::array<char, 16> buffer(const char* bytes, std::size_t size) {
    // Zero-filled, so a short name stays terminated.
    std::array<char, 16> b{};
    std::memcpy(b.data(), bytes, std::min(size, b.size()));
    return b;
}

TunnelDescriptor::NameQuery fake(QMap<int, std::array<char, 16>> names) {
    return [names](int fd) -> std::optional<std::array<char, 16>> {
        // Marks the test failed but still answers, so the search runs to its end.
        if (fd > 1023) ADD_FAILURE() << "asked about descriptor " << fd;
        const auto it = names.constFind(fd);
        if (it == names.cend()) return std::nullopt;
        return *it;
    };
}

}  // namespace

TEST(TunnelDescriptor, TheLowestQualifyingDescriptor) {
    // All 16 bytes are used with no terminator, so descriptor 4 is passed over despite its prefix;
    // 9 wins over 12 by number, not by name.
    const auto noZero = buffer("xray0xray0xray0x", 16);
    const QMap<int, std::array<char, 16>> names{
        {3, buffer("tun0", 5)}, {4, noZero}, {9, buffer("xray1", 6)}, {12, buffer("xray0", 6)}};
    EXPECT_EQ(TunnelDescriptor::find(fake(names)), 9);
}

TEST(TunnelDescriptor, NothingBeyondTheLastDescriptorLookedAt) {
    EXPECT_EQ(TunnelDescriptor::find(fake({{1023, buffer("xray0", 6)}})), 1023);
    EXPECT_EQ(TunnelDescriptor::find(fake({{5, buffer("tap0", 5)}})), std::nullopt);
    EXPECT_EQ(TunnelDescriptor::find(fake({})), std::nullopt);
}

TEST(TunnelDescriptor, NoTunDeviceHereGivesNothing) {
    // The test process opens no tun device; its ordinary descriptors (the
    // standard streams, files, sockets) are not tun devices.
    EXPECT_EQ(TunnelDescriptor::find(), std::nullopt);
}
