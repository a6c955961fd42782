// The policy routing that sends the system's traffic through the tunnel
// interface while the core's own traffic (its sockets carry the service's
// mark) and the local networks keep the ordinary routes:
//   priority P:   the main table, but never its default route
//   priority P+1: local networks → the main table
//   priority P+2: everything not marked → the tunnel's table
//   tunnel's table: default route through the tunnel interface
// for IPv4 and IPv6 alike. Everything the service adds is found again by its
// priorities and its table, so a stop, or the start after a killed run,
// removes it all.
//
// The commands are `ip` argument lists (never a shell line).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vesk::tunnel {

struct RoutePlan {
    QString tunName;
    quint32 mark = 0;
    int table = 0;
    int priority = 0;  // the first of the three priorities used
};

namespace PolicyRoutes {

// One `ip` call, and whether the whole setup fails when it does.
struct Command {
    QStringList arguments;
    bool required = true;
    bool operator==(const Command&) const = default;
};

// The service's fixed plan: the interface "xray0", and a socket mark, a table
// and rule priorities chosen clear of the numbers systems use.
RoutePlan standardPlan();

// The address the tunnel interface carries (the kit's tunnel address).
QString tunnelAddress();
// The ranges kept on the ordinary routes, IPv4 then IPv6.
QStringList localNetworks4();
QStringList localNetworks6();

// Brings the interface up and routes through it.
QList<Command> setUp(const RoutePlan& plan);
// Removes one round of what setUp added; the caller repeats the rule
// deletions until they fail, since an earlier run may have left several.
QList<Command> tearDown(const RoutePlan& plan);

// Runs `ip` with the arguments; true when it exited with 0.
using Runner = std::function<bool(const QStringList&)>;

// The system's `ip` program: the first root-owned one, writable by no one
// else, among the standard places; empty when none is.
QString ipProgram();
// A runner of that program (each call waits at most a few seconds).
Runner systemRunner();

// setUp through the runner; false (after tearing down what was added) when a
// required command failed.
bool apply(const RoutePlan& plan, const Runner& run);
// Removes everything the plan adds, also several copies of a rule.
void remove(const RoutePlan& plan, const Runner& run);

}  // namespace PolicyRoutes

}  // namespace vesk::tunnel
