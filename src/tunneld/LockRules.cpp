#include "LockRules.h"

#include "tunnel/TunnelLog.h"

namespace vesk::tunnel {

using quelt::tunnelLog;

using namespace Qt::StringLiterals;

namespace {

// Rounds of putting the lock's rules back in place before they are written
// anew: each round mends what was taken away since the one before.
constexpr int putBackRounds = 4;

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
    closed_ = PolicyRoutes::applyBlock(plan, table_.exceptions(), settings_.ipv6, settings_.runner);
    ruled_ = table_.exceptions();
    return closed_;
}

bool LockRules::converge(bool rulesChanged, bool routesOpen) {
    if (!closed_) return true;
    // Whether the rules stand is read again only when someone changed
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
        return false;
    }
    // Rules written anew went with the routes through the interface; rules
    // put back may have gone with them (the tunnel's table flushed).
    if (rulesChanged && routesOpen &&
        !PolicyRoutes::run(PolicyRoutes::open(settings_.routes, settings_.ipv6),
                           settings_.runner)) {
        qCWarning(tunnelLog) << "routes failed";
        return false;
    }
    return true;
}

bool LockRules::putBack() {
    // Every rule of the lock is added again: the kernel refuses one that
    // stands already, so only those someone took away are added, in place,
    // and the rest are never away, not even for a moment. Nothing is held
    // unreachable before them: the core's own way out is never cut.
    QList<PolicyRoutes::Command> again;
    for (PolicyRoutes::Command command :
         PolicyRoutes::block(settings_.routes, ruled_, settings_.ipv6)) {
        if (!settings_.ipv6 && command.arguments.value(0) == u"-6") continue;
        command.required = false;
        again.append(command);
    }
    // Someone still deleting (one rule after another) may take a rule away
    // between the put-back and the reading: that is mended by putting back
    // again, never by the full rewrite, which cuts the core's connection. A
    // rule the kernel refuses for another reason than that it stands is
    // refused round after round, and only then does the rewrite follow.
    for (int round = 0; round < putBackRounds; ++round) {
        PolicyRoutes::run(again, settings_.runner);
        if (stand()) return true;
    }
    return false;
}

}  // namespace vesk::tunnel
