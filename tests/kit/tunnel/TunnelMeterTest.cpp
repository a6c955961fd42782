/*
 * Checks how tunnel traffic is measured: counters are read from an interface list, two readings
 * become a rate, and a rate becomes a label. Hand-built lists replace the system's, so duplicate
 * entries and absent statistics can be arranged at will. The label tests switch the process-wide
 * default locale and put it back through a guard.
 */
#include "tunnel/TunnelMeter.h"

#include "TestSupport.h"

#include <QLocale>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <netpacket/packet.h>

using namespace quelt;

namespace {

// A hand-made interface list, as getifaddrs would give it.
class Interfaces {
public:
    void addIPv4(const char* name, const char* address) {
        auto& addr = ipv4_.emplace_back();
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, address, &addr.sin_addr);
        add(name, reinterpret_cast<sockaddr*>(&addr), nullptr);
    }
    void addLink(const char* name, std::optional<rtnl_link_stats> stats) {
        auto& addr = links_.emplace_back();
        addr.sll_family = AF_PACKET;
        void* data = nullptr;
        // Without statistics the data pointer stays null, as it may in a real list.
        if (stats) data = &stats_.emplace_back(*stats);
        add(name, reinterpret_cast<sockaddr*>(&addr), data);
    }
    const ifaddrs* list() {
        // Links are set only here, so call list() again after adding entries. The last entry keeps
        // the null ifa_next it was created with, and i + 1 < size() avoids the wrap that size() -
        // 1 would have on an empty list.
        for (std::size_t i = 0; i + 1 < entries_.size(); ++i)
            entries_[i].ifa_next = &entries_[i + 1];
        return entries_.empty() ? nullptr : &entries_.front();
    }

private:
    void add(const char* name, sockaddr* addr, void* data) {
        auto& entry = entries_.emplace_back();
        entry.ifa_name = const_cast<char*>(name);
        entry.ifa_addr = addr;
        entry.ifa_data = data;
    }
    // Deques keep the addresses stable while entries are added.
    std::deque<ifaddrs> entries_;
    // Entries point into these three deques, so the list is valid only while this object lives.
    std::deque<sockaddr_in> ipv4_;
    std::deque<sockaddr_ll> links_;
    std::deque<rtnl_link_stats> stats_;
};

rtnl_link_stats stats(quint32 rx, quint32 tx) {
    rtnl_link_stats s{};
    s.rx_bytes = rx;
    s.tx_bytes = tx;
    return s;
}

class LocaleGuard {
public:
    // saved_ is initialised before this body runs, and a default-built QLocale copies the current
    // default, so it holds the old locale.
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

}  // namespace

TEST(TunnelMeter, ReadsTheCountersOfTheInterfaceHoldingTheTunnelAddress) {
    Interfaces interfaces;
    // The address entry gives the name, then the first link entry of that name with statistics is
    // used: this one has none, and the later {5, 5} comes too late.
    interfaces.addLink("xray0", std::nullopt);
    interfaces.addLink("eth0", stats(1, 2));
    interfaces.addIPv4("eth0", "10.0.0.2");
    interfaces.addIPv4("xray0", "198.18.0.1");
    interfaces.addLink("xray0", stats(4000000000u, 77));
    interfaces.addLink("xray0", stats(5, 5));
    EXPECT_EQ(TunnelMeter::read(interfaces.list()), (TunnelMeter::Counters{4000000000u, 77}));
}

TEST(TunnelMeter, NothingWithoutTheAddressOrWithoutStatistics) {
    Interfaces noAddress;
    // Differs from the tunnel address in the last part only, so the whole address has to match.
    noAddress.addIPv4("eth0", "198.18.0.2");
    noAddress.addLink("eth0", stats(1, 2));
    EXPECT_EQ(TunnelMeter::read(noAddress.list()), std::nullopt);

    Interfaces noStats;
    noStats.addIPv4("xray0", "198.18.0.1");
    noStats.addLink("xray0", std::nullopt);
    noStats.addLink("eth0", stats(1, 2));
    EXPECT_EQ(TunnelMeter::read(noStats.list()), std::nullopt);

    EXPECT_EQ(TunnelMeter::read(nullptr), std::nullopt);
}

TEST(TunnelMeter, NothingOnThisMachineWithoutATunnel) {
    EXPECT_EQ(TunnelMeter::read(), std::nullopt);
}

TEST(TunnelMeter, RateAcrossACounterWrap) {
    const TunnelMeter::Counters from{4294967296u - 296u, 10};
    const TunnelMeter::Counters to{100, 30};
    // Counters are 32 bits wide: from 4294967000 up to the wrap is 296, plus 100 makes 396, and
    // over 2 seconds that is 198.
    EXPECT_EQ(TunnelMeter::rate(from, to, 2), (TunnelMeter::Rate{198, 10}));
    for (double seconds : {0.0, -1.0, std::nan("")})
        EXPECT_EQ(TunnelMeter::rate(from, to, seconds), (TunnelMeter::Rate{0, 0})) << seconds;
}

TEST(TunnelMeter, Labels) {
    struct Case {
        double rate;
        const char* c;
        const char* russian;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The unit is chosen before rounding: 999.5 KiB still prints as 1000 in the smaller unit,
    // while 1000 KiB becomes 0.98 of the larger one and prints as 1.0.
    const Case cases[] = {
        {0, "0 КБ/с", "0 КБ/с"},
        {1536, "2 КБ/с", "2 КБ/с"},
        {-1536, "-2 КБ/с", "-2 КБ/с"},
        {999.4 * 1024, "999 КБ/с", "999 КБ/с"},
        {999.5 * 1024, "1000 КБ/с", "1000 КБ/с"},
        {1000 * 1024, "1.0 МБ/с", "1,0 МБ/с"},
        {1.25 * 1024 * 1024 * 1024, "1280.0 МБ/с", "1280,0 МБ/с"},
        {-inf, "-9223372036854775808 КБ/с", "-9223372036854775808 КБ/с"},
    };
    for (const Case& c : cases) {
        {
            const LocaleGuard guard{QLocale::c()};
            EXPECT_EQ(TunnelMeter::label(c.rate), QString::fromUtf8(c.c)) << c.rate;
        }
        const LocaleGuard guard{QLocale(QLocale::Russian, QLocale::Russia)};
        EXPECT_EQ(TunnelMeter::label(c.rate), QString::fromUtf8(c.russian)) << c.rate;
    }
    // NaN and plus infinity both end in the larger unit; only the suffix is checked, not the
    // number's text.
    const LocaleGuard guard{QLocale::c()};
    EXPECT_TRUE(TunnelMeter::label(std::nan("")).endsWith(u" МБ/с"));
    EXPECT_TRUE(TunnelMeter::label(inf).endsWith(u" МБ/с"));
}
