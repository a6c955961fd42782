// The firewall's table (LockTable) kept in place while a tunnel wants it.
//
// Written once, the table would not hold: others write the same ruleset
// (nftables.service's `flush ruleset`, firewall managers) and take it along,
// and the local networks it lets out change as networks are joined and
// left. So the keeper converges on what stands, never on news alone: every
// wake (the kernel's news of nftables, of addresses, links or rules; a
// write the service asks for; a timer) looks at the table as it stands and
// writes it again when it does not hold what the keeper's last write made
// of it, as the kernel told that write's own echo: no listing is taken on
// trust, however soon after the write it comes and however like the table
// it looks. News only wakes a look: whatever waits on the news socket is
// read to know that something changed. A look is made in the service's own
// process and starts no program; only a write does. Rewrites are bounded
// per second, and so is the warning about them. Where the table cannot be
// written at all (no nft), it is tried again every little while for as
// long as a tunnel wants it.
//
// The machine's addresses, links and policy rules are watched too: a
// change tells the service, so that the table and the routes follow them
// in their order. However fast they change, a change is told at most a
// quarter of a second after it was first seen.
#pragma once

#include "Descriptor.h"
#include "LockTable.h"
#include "PolicyRoutes.h"
#include "TableListing.h"
#include "system/LogPace.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

class QSocketNotifier;
struct nlmsghdr;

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
        LockTable::Applier firewall;
        LockTable::Lister firewallListing;
    };

    // At most this many writes of the table in any second; a look that
    // finds it gone once they are spent writes it as the second ends.
    static constexpr int maxWritesPerSecond = 10;

    // `wanted`: whether a tunnel wants the table now (from a start until the
    // tunnel ends, a kept-on one's restarts included).
    FirewallKeeper(Settings settings, std::function<bool()> wanted);
    ~FirewallKeeper() override;

    // The table alone, once, for the local networks as they are; watching
    // nothing. False when it could not be written.
    static bool writeOnce(Settings settings);

    // Listens to the kernel's news of the machine's addresses, links and
    // rules, and of the table.
    void watch();
    // Writes the table for the local networks as they are now; false when it
    // could not be written (it is then tried again while it is wanted).
    bool write();
    // The local networks as they are now.
    Exceptions exceptionsNow() const;
    // Writes the table for the local networks `now` when they moved, else
    // looks whether it stands; whether they moved.
    bool follow(const Exceptions& now);
    // Looks at the table now, and writes it again when it is not the
    // keeper's.
    void look();
    // Removes the table, also one an earlier run left.
    void remove();

    // Whether the table is written for exceptions().
    bool holds() const { return holds_; }
    // Whether a table this keeper wrote could not be removed, and is still
    // tried.
    bool removing() const { return removing_ && written_; }
    const Exceptions& exceptions() const { return exceptions_; }

signals:
    // The machine's addresses, links or policy rules changed; `rules`:
    // whether a rule of the service's lock, or a route of the tunnel's
    // tables or its next hop, was taken away, or one added or changed in
    // their place, among them.
    void networkChanged(bool rules);
    // The table was written after it could not be.
    void tableRegained();
    // The table that could not be removed is gone.
    void removed();

private:
    // Writes the table for exceptions() now; whether it holds.
    bool rewrite(LockTable::Write write = LockTable::Write::inPlace);
    // Whether the kernel's news of a rule deleted tells of one of the
    // service's rules that lock the tunnel.
    bool takesAwayARule(const nlmsghdr* header) const;
    // Whether the kernel's news of a rule added tells of one at any of the
    // service's priorities.
    bool ofTheLocksPriorities(const nlmsghdr* header) const;
    // Whether the kernel's news of a route deleted, added or replaced tells
    // of one of the tunnel's table or the stop table (their unreachable
    // ends, the tunnel's default).
    bool takesAwayARoute(const nlmsghdr* header) const;
    // Whether the kernel's news of a next hop deleted, added or replaced
    // tells of the tunnel's.
    bool takesAwayANextHop(const nlmsghdr* header) const;
    void watchNetwork();
    void watchTable();
    // A look as soon as the loop is free; many wakes make one look.
    void wake();
    // Whether a write may happen now; when not, a look is set for the
    // moment one may.
    bool mayWrite();
    void warnRewritten();
    // The look's timer for what wants the table looked at: without news a
    // quarter of a second, while it cannot be written a second, else a
    // few seconds.
    void restartTimer();

    Settings settings_;
    std::function<bool()> wanted_;
    // The system's listing, where the settings give none: whether its looks
    // start nft, and so are made less often.
    std::shared_ptr<TableListing> systemListing_;
    bool holds_ = false;
    Exceptions exceptions_;
    quelt::Descriptor networkSocket_;
    QSocketNotifier* networkNotifier_ = nullptr;
    // Started by the first news of a burst and never restarted by the
    // rest, so that a change is told however fast others follow it.
    QTimer networkSettle_;
    qint64 lastTold_ = -1;
    bool rulesTold_ = false;
    // What the table must be found as (LockTable::standing): what the
    // kernel made of the keeper's last write, as that write's echo told it.
    std::optional<QByteArray> standing_;
    // Whether the last write failed.
    bool failed_ = false;
    // Whether the last removal failed.
    bool removing_ = false;
    // Whether a table this keeper wrote may stand.
    bool written_ = false;
    quelt::Descriptor tableSocket_;
    QSocketNotifier* tableNotifier_ = nullptr;
    QTimer wake_;
    QTimer timer_;
    QElapsedTimer clock_;
    // When the writes of the last second were made.
    QList<qint64> writes_;
    LogPace rewrites_;
};

}  // namespace vesk::tunnel
