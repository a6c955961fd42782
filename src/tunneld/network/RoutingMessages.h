// The routing records as the kernel's own messages (rtnetlink), in the
// service's own process: each record rendered into the request that writes
// it, and the kernel's rules, routes and next hops read back into records,
// every field the kernel shows looked at. What the records cannot say (a
// source, an interface, a mark, a gateway, a route of another kind) makes
// what was shown no record at all, so it never passes for one of the
// service's own.
#pragma once

#include "Descriptor.h"
#include "RoutingRecords.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

struct nlmsghdr;

namespace vesk::tunnel {

class RoutingMessages {
public:
    // A rule, route or next hop as the kernel shows it: the record it is,
    // none when it is something no record says, and the request that
    // deletes it, whatever it is.
    struct Shown {
        std::optional<RoutingRecord> record;
        // The rule's priority, the route's table, the next hop's id.
        quint32 key = 0;
        QByteArray deletion;
    };

    // The request that writes `record`: a rule added only where no equal
    // one stands (the kernel compares every selector), a route or a next
    // hop made or replaced by it. None for a next hop over a device that
    // does not exist.
    static std::optional<QByteArray> request(const RoutingRecord& record);

    RoutingMessages();

    // What the kernel shows now; none when it could not be asked.
    std::optional<QList<Shown>> rules(IpFamily family);
    std::optional<QList<Shown>> routes(IpFamily family, quint32 table);
    std::optional<QList<Shown>> nextHops();

    // The requests asked in one step, in order; the kernel's answer to each
    // (0, or a negative error number), none when it could not be asked.
    std::optional<QList<int>> ask(const QList<QByteArray>& requests);

private:
    bool dump(QByteArray request, const std::function<void(const nlmsghdr*)>& take);

    quelt::Descriptor kernel_;
    quint32 sequence_ = 0;
};

}  // namespace vesk::tunnel
