// The lock's routing rules kept standing while a tunnel wants them, in step
// with the lock's table (FirewallKeeper): written whole where they are not,
// moved with the local networks as the table moves, and what someone takes
// away put back where it was.
//
// The rules and the table are the lock's two halves: neither is opened or
// left open because the other holds. A network joined gets its rule before
// the table lets it out (until then the table drops its traffic); a network
// left loses its rule only after the table no longer lets it out, so its
// traffic never goes by a gateway of the main table meanwhile.
#pragma once

#include "FirewallKeeper.h"
#include "PolicyRoutes.h"

namespace vesk::tunnel {

class LockRules {
public:
    struct Settings {
        RoutePlan routes;
        PolicyRoutes::Runner runner;
        PolicyRoutes::Reader reader;
        bool ipv6 = true;
    };

    // `table`: the lock's table, whose local networks the rules follow.
    LockRules(Settings settings, FirewallKeeper& table);

    // Whether the rules are in place (the interface exists, traffic is held).
    bool closed() const { return closed_; }
    // Whether the rules and the unreachable ends of the tables all stand,
    // as read now.
    bool stand() const;
    // The rules as they must be: written whole when they do not `stand`
    // (someone took some away), else following the table's local networks;
    // false when they failed.
    bool close(bool stand);
    // The rules are gone (removed with everything of the tunnel, or never
    // made for a new interface): the next close writes them whole.
    void forget() { closed_ = false; }

    // Any change of the network: the rules and the table looked at and
    // written where they are not as they must be. `rulesChanged`: someone
    // took away, added or changed a rule of the lock's priorities, a route
    // of the tunnel's tables or its next hop; `routesOpen`: the routes
    // through the interface must stand too (the tunnel is up).
    enum class Converged { standing, rulesFailed, routesFailed };
    Converged converge(bool rulesChanged, bool routesOpen);

private:
    // Someone changed rules or routes: what stands made what the lock
    // wants, in one step (LockPutBack); whether it stands now.
    bool putBack(bool routesOpen);
    // What the lock wants standing: its rules for the local networks it
    // stands for, and the tunnel's routes when they are open.
    QList<RoutingRecord> wanted(bool routesOpen) const;

    Settings settings_;
    FirewallKeeper& table_;
    bool closed_ = false;
    // The local networks the rules stand for.
    Exceptions ruled_;
};

}  // namespace vesk::tunnel
