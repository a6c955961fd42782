/*
 * Checks which host strings count as this machine or its own networks, and how a host is cut out
 * of an address with a port or out of a URL. The extracted hosts come without brackets or port, a
 * form the first check also takes. Both work on text alone here, so a name such as dns.google is
 * simply not local.
 */
#include "TestSupport.h"

#include "LocalAddress.h"

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

TEST(LocalAddress, KnowsThisMachineAndItsNetworksInEveryFormTheSystemReads) {
    const struct {
        QString host;
        bool local;
    } cases[] = {
        {u"127.0.0.1"_s, true},
        {u"127.1"_s, true},  // the system's reader fills the missing parts
        {u"0x7f000001"_s, true},
        {u"2130706433"_s, true},
        {u"010.8.8.8"_s, true},  // octal to the system, ten to others
        {u"0.0.0.0"_s, true},
        {u"10.1.2.3"_s, true},
        {u"172.16.0.1"_s, true},
        {u"172.31.255.255"_s, true},
        {u"172.32.0.1"_s, false},
        {u"192.168.77.1"_s, true},
        {u"100.64.0.1"_s, true},
        {u"100.127.255.255"_s, true},
        {u"100.128.0.1"_s, false},
        {u"169.254.169.254"_s, true},
        {u"255.255.255.255"_s, true},
        {u"1.1.1.1"_s, false},
        {u"104.16.1.2"_s, false},
        {u"::1"_s, true},
        {u"[::1]"_s, true},
        {u"::"_s, true},
        {u"fe80::1%eth0"_s, true},
        {u"[fe80::1]"_s, true},
        {u"fec0::1"_s, true},
        {u"fd00::53"_s, true},
        {u"fc12::1"_s, true},
        {u"::ffff:127.0.0.1"_s, true},
        {u"::ffff:c0a8:101"_s, true},
        {u"::ffff:1.1.1.1"_s, false},
        {u"2606:4700:4700::1111"_s, false},
        {u"localhost"_s, true},
        {u"LocalHost."_s, true},
        {u"db.localhost"_s, true},
        {u"notlocalhost.example"_s, false},
        {u"dns.google"_s, false},
        {u""_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalAddress::isLocal(c.host), c.local) << c.host.toStdString();
}

TEST(LocalAddress, FindsTheHostOfAnAddressOrAUrl) {
    EXPECT_EQ(LocalAddress::hostOf(u"127.0.0.1:22"), u"127.0.0.1"_s);
    EXPECT_EQ(LocalAddress::hostOf(u"[::1]:53"), u"::1"_s);
    // Several colons without brackets mean a bare IPv6 address, so the last group is not taken for
    // a port.
    EXPECT_EQ(LocalAddress::hostOf(u"fd00::1"), u"fd00::1"_s);
    EXPECT_EQ(LocalAddress::hostOf(u"dns.example"), u"dns.example"_s);
    EXPECT_EQ(LocalAddress::hostOf(u":443"), QString());
    EXPECT_EQ(LocalAddress::urlHost(u"https://10.0.0.1/dns-query"), u"10.0.0.1"_s);
    EXPECT_EQ(LocalAddress::urlHost(u"tcp+local://[fe80::1]:53"), u"fe80::1"_s);
    EXPECT_EQ(LocalAddress::urlHost(u"http://user@127.0.0.1:8080/x"), u"127.0.0.1"_s);
    // Percent escapes are decoded first: %31%32%37 reads as 127.
    EXPECT_EQ(LocalAddress::urlHost(u"http://%31%32%37.0.0.1/"), u"127.0.0.1"_s);
    // No host and an unreadable URL both give nullopt, whereas hostOf answers a missing host with
    // an empty string.
    EXPECT_EQ(LocalAddress::urlHost(u"/no/host"), std::nullopt);
    EXPECT_EQ(LocalAddress::urlHost(u"http://a b/"), std::nullopt);
}

}  // namespace
}  // namespace vesk::tunnel
