// The policy routing that sends the system's traffic through the tunnel
// interface. The tunnel wins over every route of the main table; only named
// exceptions keep the ordinary routes. The rules stand in the slots of
// `ruleSlots` below, each a priority of its own:
//   barrier:     unreachable, only while the rules below are replaced
//   core:        the core's own traffic (its account) → the main table
//   names:       names (port 53, UDP and TCP, to any address) → the tunnel's table
//   outside:     link-local, multicast, broadcast and the on-link prefixes
//                of the machine's own interfaces → the main table
//   tunnel:      everything else → the tunnel's table
//   stop:        IPv4 alone → the stop table, an unreachable default alone:
//                it answers every lookup of the universe's scope, should
//                the tunnel's table be emptied
//   gateways:    IPv4 and root alone, what the tables above passed over →
//                the main table's routes narrower than a default. The tunnel's table
//                answers every lookup of the universe's scope (its default,
//                or its unreachable default), and so does the stop table,
//                so only a lookup of the link's scope comes here: the
//                kernel's check of a new
//                gateway, which is found on its link's connected route from
//                the address's first moment, whatever the network's address
//                and width; and root's sends that ask not to be routed
//                (SO_DONTROUTE), to a host on one of the links, which only
//                the firewall holds (another account's find the
//                unreachable end)
//   unreachable: unreachable, should the tunnel's table be emptied
//   tunnel's table: default route through the tunnel interface, and an
//                   unreachable default behind it
// for IPv4 and IPv6 alike. While the core is not running (starting, or being
// restarted) the rules stay and only the route through the interface goes,
// so the system's traffic is dropped, never sent around the tunnel. The
// route through the interface goes by a next-hop object of its own, which
// the kernel removes, with the route, the moment no program holds the
// interface any more (a crashed core, a killed service): the unreachable
// default answers then, with no setting of the system's changed for it.
//
// Everything the service adds is found again by its priorities, its table
// and the interface's name, so a stop, or the start after a killed run,
// removes it all. The lock's rules and routes and the tunnel's routes are
// typed records (RoutingRecords), which `ip` is given as argument lists
// (never a shell line); the interface's own commands are argument lists.
#pragma once

#include "DhcpLinks.h"
#include "RoutingRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <array>
#include <functional>
#include <optional>

namespace vesk::tunnel {

struct RoutePlan {
    QString tunName;
    int table = 0;     // also the IPv4 next hop's id; the IPv6 one is the next
    int priority = 0;  // the first of the rules' priorities (the barrier's)
    int mtu = 1500;    // the interface's, set by the service alone
};

// The slots the service's rules stand in, in the order the kernel tries
// them (see the top of this file).
enum class RuleSlot { barrier, core, names, outside, tunnel, stop, gateways, unreachable };

struct RuleSlotRow {
    RuleSlot slot;
    // After the plan's first priority.
    int offset;
    // Whether its rules stand for as long as the tunnel does (the barrier
    // comes and goes while the rules are replaced).
    bool stands;
    // Whether its rules move with the networks joined and left:
    // the service's own doing, so one taken away never opens the lock.
    bool followsNetwork;
    // Whether it has IPv6 rules too, besides IPv4 ones.
    bool ipv6 = true;
};

// Every slot, named once: whatever writes, reads or watches the service's
// rules finds their priorities here.
inline constexpr std::array<RuleSlotRow, 8> ruleSlots{{
    {RuleSlot::barrier, 0, false, false},
    {RuleSlot::core, 1, true, false},
    {RuleSlot::names, 2, true, false},
    {RuleSlot::outside, 3, true, true},
    {RuleSlot::tunnel, 4, true, false},
    {RuleSlot::stop, 5, true, false, false},
    {RuleSlot::gateways, 6, true, false, false},
    {RuleSlot::unreachable, 7, true, false},
}};

// What stays on the ordinary routes besides the fixed local ranges.
struct Exceptions {
    uid_t coreUid = 0;    // the core's account: its traffic is the tunnel itself
    QStringList onLink4;  // the prefixes of the machine's own IPv4 addresses
    QStringList onLink6;  // the same for IPv6
    // The links' own IPv4 addresses, whose DHCP conversation the firewall
    // lets out (the rules need none: the client binds to its link).
    QList<DhcpLink> dhcp4 = {};
    bool operator==(const Exceptions&) const = default;
};

namespace PolicyRoutes {

// The priority of a slot's rules under the plan.
int priority(const RoutePlan& plan, RuleSlot slot);
// The stop table's number under the plan: the one after the tunnel's.
int stopTable(const RoutePlan& plan);
// The slot whose rules stand at `priority` under the plan; none when no
// rule of the service's does.
std::optional<RuleSlotRow> slotAt(const RoutePlan& plan, qint64 priority);

// One `ip` call, and whether the whole step fails when it does.
struct Command {
    QStringList arguments;
    bool required = true;
    bool operator==(const Command&) const = default;
};

// The service's fixed plan: the interface "xray0", and a table and rule
// priorities chosen clear of the numbers systems use.
RoutePlan standardPlan();

// The address the tunnel interface carries (the kit's tunnel address), and
// the resolver address handed to the system's resolver: its peer on the
// interface, so queries to it reach the core.
QString tunnelAddress();
QString tunnelResolver();
// The ranges that are local wherever the machine is, IPv4 then IPv6.
QStringList localNetworks4();
QStringList localNetworks6();

// The on-link prefixes of the addresses in `ip -j addr show` output, IPv4
// then IPv6, leaving out loopback, the tunnel interface and host-scope
// addresses. A network hands out its addresses, and with them the prefixes
// that would leave the tunnel: only local ranges are taken, the private,
// carrier-grade NAT and link-local ones of IPv4 no wider than /16, and the
// unique-local and link-local ones of IPv6. Anything else, a public range
// above all, stays in the tunnel.
struct OnLink {
    QStringList four;
    QStringList six;
    // Read by readOnLink alone.
    QList<DhcpLink> dhcp4 = {};
};
OnLink onLinkPrefixes(const QByteArray& addressesJson, const QString& tunName);

// The interface, persistent and owned by root: no account but root's may
// attach to it, the core's included, which reaches it only through the
// descriptor the service hands over. Given the plan's MTU (the core cannot
// set one) and brought up with its address.
QList<Command> makeInterface(const RoutePlan& plan);
QList<Command> removeInterface(const RoutePlan& plan);

// The rules and the unreachable routes: nothing leaves but by the tunnel.
QList<RoutingRecord> lock(const RoutePlan& plan, const Exceptions& exceptions, bool ipv6);
// The routes through the interface, by next hops of their own, once the
// core holds it (the kernel refuses a next hop over an interface no one holds).
QList<RoutingRecord> open(const RoutePlan& plan, bool ipv6);
// What `ip` is given to write a record: a rule added, a route or a next hop
// replaced (made, or made what the record says).
QStringList ipArguments(const RoutingRecord& record);
QList<Command> commands(const QList<RoutingRecord>& records);
// Takes the routes through the interface away again; the rules stay.
QList<Command> shut(const RoutePlan& plan);
// Removes one round of the rules and the table; the caller repeats the rule
// deletions until they fail, since an earlier run may have left several.
QList<Command> tearDown(const RoutePlan& plan);

// Runs `ip` with the arguments; true when it exited with 0.
using Runner = std::function<bool(const QStringList&)>;
// Runs `ip` with the arguments; its output when it exited with 0.
using Reader = std::function<std::optional<QByteArray>(const QStringList&)>;

// The system's `ip` program: the first root-owned one, writable by no one
// else, among the standard places; empty when none is.
QString ipProgram();
// Runners of that program (each call waits at most a few seconds).
Runner systemRunner();
Reader systemReader();
// Whether the system has IPv6 at all; when it has, every IPv6 step is
// required like its IPv4 twin.
bool ipv6Enabled();
// The machine's on-link prefixes, read through the reader.
OnLink readOnLink(const RoutePlan& plan, const Reader& read);

// Runs the commands in order; false at the first required one that failed.
bool run(const QList<Command>& commands, const Runner& run);
inline bool run(const QList<RoutingRecord>& records, const Runner& runner) {
    return run(commands(records), runner);
}
// Locks: the old rules replaced by the new ones and the unreachable routes,
// with everything held unreachable in between. False, with everything
// removed again, when a required step failed.
bool applyLock(const RoutePlan& plan, const Exceptions& exceptions, bool ipv6, const Runner& run);
// Whether the rules and the unreachable routes of `lock` all stand, read
// through the reader: someone may have taken some away meanwhile.
bool stands(const RoutePlan& plan, bool ipv6, const Reader& read);
// Moves the rules of the local exceptions from `before` to `after`: the
// prefixes that went are taken away, the new ones added, the rest stay.
bool applyExceptions(const RoutePlan& plan, const Exceptions& before, const Exceptions& after,
                     bool ipv6, const Runner& run);
// Removes every rule and route the plan adds, also several copies of a rule.
void remove(const RoutePlan& plan, const Runner& run);

}  // namespace PolicyRoutes

}  // namespace vesk::tunnel
