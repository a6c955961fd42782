/*
 * Checks that TunDevice::madeFor accepts link JSON only when it shows one persistent tun device
 * whose user matches the given account. Each case pairs such text with an account id and the
 * expected verdict.
 */
#include "TestSupport.h"

#include "network/TunDevice.h"

#include <unistd.h>

namespace vesk::tunnel {
namespace {

// The data goes in as raw JSON, so it must be a complete value, while the kind is quoted here.
QByteArray link(const QByteArray& kind, const QByteArray& data) {
    return R"([{"ifindex":4,"ifname":"xray0","linkinfo":{"info_kind":")" + kind +
           R"(","info_data":)" + data + "}}]";
}

TEST(TunDevice, OnlyAPersistentTunnelDeviceOfTheCoresAccountIsTheServices) {
    const uid_t owner = 990;
    struct Case {
        const char* what;
        QByteArray shown;
        uid_t owner;
        bool ours;
    };
    // The name root matches owner 0 and not 990, so names are compared as account ids. In the last
    // case, chopped(1) drops the closing bracket and mid(1) the opening one, joining two arrays
    // into one valid array of two links, each acceptable alone.
    const Case cases[] = {
        {"made for the account, named by number",
         link("tun", R"({"type":"tun","pi":false,"persist":true,"user":990})"), owner, true},
        {"made for the account, number as text",
         link("tun", R"({"type":"tun","persist":true,"user":"990"})"), owner, true},
        {"made for the account, named",
         link("tun", R"({"type":"tun","persist":true,"user":"root"})"), 0, true},
        {"another account's", link("tun", R"({"type":"tun","persist":true,"user":991})"), owner,
         false},
        {"another account's, named", link("tun", R"({"type":"tun","persist":true,"user":"root"})"),
         owner, false},
        {"no owner (root's)", link("tun", R"({"type":"tun","persist":true})"), owner, false},
        {"not persistent (a program's own)",
         link("tun", R"({"type":"tun","persist":false,"user":990})"), owner, false},
        {"a tap device", link("tun", R"({"type":"tap","persist":true,"user":990})"), owner, false},
        {"a veth pair", link("veth", "{}"), owner, false},
        {"nothing shown", "", owner, false},
        {"two links",
         link("tun", R"({"type":"tun","persist":true,"user":990})").chopped(1) + "," +
             link("tun", R"({"type":"tun","persist":true,"user":990})").mid(1),
         owner, false},
    };
    for (const Case& c : cases) EXPECT_EQ(TunDevice::madeFor(c.shown, c.owner), c.ours) << c.what;
}

}  // namespace
}  // namespace vesk::tunnel
