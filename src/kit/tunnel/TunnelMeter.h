// The tunnel interface's byte counters, and the rates and short labels made
// from two readings.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

struct ifaddrs;

namespace quelt::TunnelMeter {

// The IPv4 address of the tunnel interface.
inline constexpr QStringView tunnelAddress = u"198.18.0.1";

// Bytes since the interface came up; both wrap around at 2^32.
struct Counters {
    quint32 received = 0;
    quint32 sent = 0;

    bool operator==(const Counters&) const = default;
};

// Bytes per second.
struct Rate {
    double down = 0;
    double up = 0;

    bool operator==(const Rate&) const = default;
};

// The counters of the interface that holds tunnelAddress; nothing when no
// interface holds it or it has no link-level statistics.
std::optional<Counters> read();

// The same over an interface list as getifaddrs gives it.
std::optional<Counters> read(const ifaddrs* interfaces);

// The rates between two readings `seconds` apart; one wrap of a counter in
// between is counted right. A non-positive or NaN interval gives zero rates.
Rate rate(const Counters& from, const Counters& to, double seconds);

// "12 КБ/с" below 1000 KB/s, else "1,5 МБ/с" with one fractional digit in
// the user's locale.
QString label(double bytesPerSecond);

}  // namespace quelt::TunnelMeter
