// The firewall's table (KillSwitch) kept in place while a tunnel wants it.
//
// Written once, the table would not hold: others write the same ruleset
// (nftables.service's `flush ruleset`, firewall managers) and take it along,
// and the local networks it lets out change as networks are joined and
// left. So the keeper writes it for the local networks as they are at each
// write, listens to the kernel's news of nftables (where there is none, it
// lists the table every little while) to write it again the moment someone
// else changed it, and tells the service when the machine's addresses have
// changed, so that the table and the routes follow them in their order.
#pragma once

#include "KillSwitch.h"
#include "PolicyRoutes.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

#include <sys/types.h>

class QSocketNotifier;

namespace vesk::tunnel {

class FirewallKeeper : public QObject {
    Q_OBJECT
public:
    struct Settings {
        RoutePlan routes;
        // The core's account, whose traffic the table lets out.
        uid_t coreUser = 0;
        // The routes as they stand, whose on-link prefixes are let out.
        PolicyRoutes::Reader reader;
        // The system's nft by default.
        KillSwitch::Applier firewall;
        KillSwitch::Lister firewallListing;
    };

    // `wanted`: whether a tunnel wants the table now (from a start until the
    // tunnel ends, a kept-on one's restarts included).
    FirewallKeeper(Settings settings, std::function<bool()> wanted);
    ~FirewallKeeper() override;

    // The table alone, once, for the local networks as they are; watching
    // nothing. False when it could not be written.
    static bool writeOnce(Settings settings);

    // Listens to the kernel's news of the machine's addresses and of the table.
    void watch();
    // Writes the table for the local networks as they are now; false when it
    // could not be written.
    bool write();
    // Reads the local networks again, and writes the table for them when
    // they moved; whether they did.
    bool follow();
    // Where the kernel tells nothing, looks at the table now.
    void lookWithoutNews();
    // Removes the table, also one an earlier run left.
    void remove();

    // Whether the table is written for exceptions().
    bool guarded() const { return guarded_; }
    const Exceptions& exceptions() const { return exceptions_; }

signals:
    // The machine's addresses changed and have settled.
    void addressesChanged();

private:
    bool guard();
    void watchAddresses();
    void watchTable();
    // `told`: the kernel told of a change to the table.
    void checkTable(bool told);
    Exceptions currentExceptions() const;

    Settings settings_;
    std::function<bool()> wanted_;
    bool guarded_ = false;
    Exceptions exceptions_;
    int addressSocket_ = -1;
    QSocketNotifier* addressNotifier_ = nullptr;
    QTimer addressesSettle_;
    // The table as listed right after the keeper wrote it: any other
    // listing is someone else's change.
    QByteArray tableListing_;
    int tableSocket_ = -1;
    QSocketNotifier* tableNotifier_ = nullptr;
    // Where the kernel tells nothing, a look every little while.
    QTimer tableCheck_;
};

}  // namespace vesk::tunnel
