#include "LockRules.h"

#include "LockPutBack.h"
#include "tunnel/TunnelLog.h"

namespace vesk::tunnel {

using quelt::tunnelLog;

using namespace Qt::StringLiterals;

LockRules::LockRules(Settings settings, FirewallKeeper& table)
    : settings_(std::move(settings)), table_(table) {}

bool LockRules::stand() const {
    return PolicyRoutes::stands(settings_.routes, settings_.ipv6, settings_.reader);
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
    // Rules an earlier run of the service left standing (a kept-on tunnel,
    // or a restart's hold, across the service's own restart) are taken as
    // they stand: made what the lock wants in one step, never taken away.
    if (!closed_ && stand) {
        ruled_ = table_.exceptions();
        if (putBack(false)) {
            closed_ = true;
            return true;
        }
    }
    if (closed_) qCWarning(tunnelLog) << "routes gone, written again";
    closed_ = PolicyRoutes::applyLock(plan, table_.exceptions(), settings_.ipv6, settings_.runner);
    ruled_ = table_.exceptions();
    return closed_;
}

LockRules::Converged LockRules::converge(bool rulesChanged, bool routesOpen) {
    if (!closed_) return Converged::standing;
    // Whether the rules stand is asked again only when someone changed
    // rules or the tunnel's routes: an address alone moves only the local
    // networks' rules.
    const bool stood = !rulesChanged || putBack(routesOpen);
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
    // The tunnel's own routes are part of what must stand, and were put
    // back with the rules; rules written anew whole took them along, so
    // they are put back once more.
    if (!stood && routesOpen && !putBack(routesOpen)) {
        qCWarning(tunnelLog) << "tunnel routes not put back";
        return Converged::routesFailed;
    }
    return Converged::standing;
}

QList<RoutingRecord> LockRules::wanted(bool routesOpen) const {
    QList<RoutingRecord> out = PolicyRoutes::lock(settings_.routes, ruled_, settings_.ipv6);
    if (routesOpen) out += PolicyRoutes::open(settings_.routes, settings_.ipv6);
    return out;
}

bool LockRules::putBack(bool routesOpen) {
    // What stands is compared with what the lock wants, field by field, and
    // only the difference is written, in one step: what stands equal is
    // never away, not even for a moment, and whatever stands in its place
    // (a rule of its priorities with other selectors, a default replaced,
    // its next hop moved to another device) goes. Nothing is held
    // unreachable before, so the core's own way out is never cut; a change
    // after the step is told like the first, however many come in a burst.
    // Only when the kernel still refuses a request after a few fresh looks
    // are the rules written anew whole.
    switch (LockPutBack::putBack(settings_.routes, wanted(routesOpen), settings_.ipv6)) {
        case LockPutBack::Answer::standing:
        case LockPutBack::Answer::putBack:
            return true;
        case LockPutBack::Answer::failed:
            break;
    }
    qCWarning(tunnelLog) << "lock rules not put back";
    return false;
}

}  // namespace vesk::tunnel
