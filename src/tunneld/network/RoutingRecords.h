// The lock's rules, routes and next hops, each typed once: every writer
// renders the same record its own way (the `ip` program's argument list
// where `ip` writes, a netlink message where the service asks the kernel
// itself), and what the kernel shows is read into the same records to be
// compared field by field. No writer reads another's text back.
#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace vesk::tunnel {

enum class IpFamily { four, six };

// A destination prefix; the address is the network's own (its host bits 0).
struct Prefix {
    QHostAddress network;
    int length = 0;
    bool operator==(const Prefix&) const = default;
};

// A policy rule: a lookup of `table`, or, with none, unreachable. Every
// selector left unset matches everything.
struct RuleRecord {
    IpFamily family = IpFamily::four;
    quint32 priority = 0;
    std::optional<quint32> table;
    // The sending account's uids, first to last.
    std::optional<std::pair<quint32, quint32>> uids;
    // IPPROTO_UDP or IPPROTO_TCP, with the one destination port.
    std::optional<quint8> protocol;
    std::optional<quint16> port;
    std::optional<Prefix> to;
    // Routes of this prefix length or shorter found by the lookup are passed over.
    std::optional<quint32> suppressPrefixLength;
    bool operator==(const RuleRecord&) const = default;
};

// A default route of one of the service's tables: by the next hop of that
// id, or, with none, unreachable.
struct RouteRecord {
    IpFamily family = IpFamily::four;
    quint32 table = 0;
    std::optional<quint32> nextHop;
    // The route's metric; none is the kernel's default of 0 (IPv4) or
    // 1024 (IPv6).
    std::optional<quint32> metric;
    bool operator==(const RouteRecord&) const = default;
};

// A next hop of its own id over a device alone, no gateway.
struct NextHopRecord {
    IpFamily family = IpFamily::four;
    quint32 id = 0;
    QString device;
    bool operator==(const NextHopRecord&) const = default;
};

// One of them, and whether the step that writes it fails when it cannot.
struct RoutingRecord {
    std::variant<RuleRecord, RouteRecord, NextHopRecord> what;
    bool required = true;

    IpFamily family() const {
        return std::visit([](const auto& record) { return record.family; }, what);
    }
    bool operator==(const RoutingRecord&) const = default;
};

}  // namespace vesk::tunnel
