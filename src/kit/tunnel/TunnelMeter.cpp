#include "tunnel/TunnelMeter.h"

#include "base/Localized.h"
#include "base/Numbers.h"

#include <QLocale>

#include <cmath>
#include <cstring>

#include <ifaddrs.h>
#include <linux/if_link.h>
#include <netdb.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

namespace quelt::TunnelMeter {

namespace {

bool holdsTunnelAddress(const ifaddrs& entry) {
    if (!entry.ifa_addr || entry.ifa_addr->sa_family != AF_INET) return false;
    char host[NI_MAXHOST];
    if (::getnameinfo(entry.ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0,
                      NI_NUMERICHOST) != 0)
        return false;
    return QLatin1StringView(host) == tunnelAddress;
}

}  // namespace

std::optional<Counters> read() {
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) return std::nullopt;
    const std::optional<Counters> counters = read(interfaces);
    ::freeifaddrs(interfaces);
    return counters;
}

std::optional<Counters> read(const ifaddrs* interfaces) {
    const char* name = nullptr;
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        if (entry->ifa_name && holdsTunnelAddress(*entry)) {
            name = entry->ifa_name;
            break;
        }
    }
    if (!name) return std::nullopt;
    // Linux keeps an interface's statistics on its link-level (AF_PACKET)
    // entry, 32 bits wide in rtnl_link_stats.
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name || std::strcmp(entry->ifa_name, name) != 0) continue;
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_data)
            continue;
        const auto* stats = static_cast<const rtnl_link_stats*>(entry->ifa_data);
        return Counters{stats->rx_bytes, stats->tx_bytes};
    }
    return std::nullopt;
}

Rate rate(const Counters& from, const Counters& to, double seconds) {
    if (!(seconds > 0)) return {};
    // Unsigned 32-bit subtraction is the difference modulo 2^32.
    const quint32 down = to.received - from.received;
    const quint32 up = to.sent - from.sent;
    return {double(down) / seconds, double(up) / seconds};
}

QString label(double bytesPerSecond) {
    const double kilobytes = bytesPerSecond / 1024;
    if (kilobytes < 1000) {
        // Rounded half away from zero; a rate so far below zero that it has
        // no 64-bit value (a faulty reading) shows the smallest one.
        const qint64 whole = Numbers::truncSaturating<qint64>(std::round(kilobytes)).value_or(0);
        return tr("%lld КБ/с", whole);
    }
    // Also a rate that is not a number.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return tr("%@ МБ/с", locale.toString(kilobytes / 1024, 'f', 1));
}

}  // namespace quelt::TunnelMeter
