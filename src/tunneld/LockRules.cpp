#include "LockRules.h"

#include "LockPutBack.h"
#include "tunnel/TunnelLog.h"

namespace vesk::tunnel {

using quelt::tunnelLog;

using namespace Qt::StringLiterals;

namespace {

// The commands of one family only where the system has IPv6.
QList<PolicyRoutes::Command> ofFamilies(const QList<PolicyRoutes::Command>& commands, bool ipv6) {
    QList<PolicyRoutes::Command> out;
    for (const PolicyRoutes::Command& command : commands)
        if (ipv6 || command.arguments.value(0) != u"-6") out.append(command);
    return out;
}

}  // namespace

LockRules::LockRules(Settings settings, FirewallKeeper& table)
    : settings_(std::move(settings)), table_(table) {}

bool LockRules::stand() const {
    return PolicyRoutes::holds(settings_.routes, settings_.ipv6, settings_.reader);
}

bool LockRules::close(bool stand) {
    const RoutePlan& plan = settings_.routes;
    // The rules are the other half: the table never stands in for them.
    // Rules that stand only follow the exceptions. Rules that do not stand
    // even once the missing ones were added back (converge) are put back
    // whole, with everything held unreachable meanwhile.
    if (closed_ && stand) {
        if (ruled_ != table_.exceptions()) {
            if (!PolicyRoutes::applyExceptions(plan, ruled_, table_.exceptions(), settings_.ipv6,
                                               settings_.runner))
                qCWarning(tunnelLog) << "local networks not updated";
            ruled_ = table_.exceptions();
        }
        return true;
    }
    if (closed_) qCWarning(tunnelLog) << "routes gone, written again";
    closed_ = PolicyRoutes::applyLock(plan, table_.exceptions(), settings_.ipv6, settings_.runner);
    ruled_ = table_.exceptions();
    return closed_;
}

LockRules::Converged LockRules::converge(bool rulesChanged, bool routesOpen) {
    if (!closed_) return Converged::standing;
    // Whether the rules stand is asked again only when someone changed
    // rules: an address alone moves only the local networks' rules.
    const bool stood = !rulesChanged || putBack();
    // A network joined gets its rule first: until the table follows, the
    // table drops its traffic. A network left loses its rule only after
    // the table no longer lets it out, so its traffic never goes by a
    // gateway of the main table meanwhile.
    const Exceptions now = table_.exceptionsNow();
    if (closed_ && stood) {
        Exceptions joined = ruled_;
        for (const QString& prefix : now.onLink4)
            if (!joined.onLink4.contains(prefix)) joined.onLink4.append(prefix);
        for (const QString& prefix : now.onLink6)
            if (!joined.onLink6.contains(prefix)) joined.onLink6.append(prefix);
        if (joined != ruled_ && !PolicyRoutes::applyExceptions(settings_.routes, ruled_, joined,
                                                               settings_.ipv6, settings_.runner))
            qCWarning(tunnelLog) << "local networks not updated";
        ruled_ = joined;
    }
    table_.follow(now);
    if (!close(stood)) {
        qCWarning(tunnelLog) << "routes failed";
        return Converged::rulesFailed;
    }
    // The tunnel's own routes are part of what must stand: one someone took
    // away (the tunnel's table flushed, its next hop deleted) is put back
    // the same way, and rules written anew took them along.
    if (rulesChanged && routesOpen &&
        !LockPutBack::putBack(
            ofFamilies(PolicyRoutes::open(settings_.routes, settings_.ipv6), settings_.ipv6))) {
        qCWarning(tunnelLog) << "tunnel routes not put back";
        return Converged::routesFailed;
    }
    return Converged::standing;
}

bool LockRules::putBack() {
    // Every rule of the lock and the tables' unreachable ends are asked for
    // again in one step: the kernel refuses those that stand, so only what
    // someone took away is added, in place, and the rest are never away,
    // not even for a moment. Nothing is held unreachable before them, so
    // the core's own way out is never cut. The kernel's answers tell that
    // each stands; a deletion after them is told like the first, however
    // many come in a burst. Only rules the kernel refuses for another
    // reason are written anew whole.
    if (LockPutBack::putBack(ofFamilies(
            PolicyRoutes::lock(settings_.routes, ruled_, settings_.ipv6), settings_.ipv6)))
        return true;
    qCWarning(tunnelLog) << "lock rules not put back";
    return false;
}

}  // namespace vesk::tunnel
