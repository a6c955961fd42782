#include "FirewallKeeper.h"

#include "LinkAddresses.h"
#include "tunnel/TunnelLog.h"

#include <QSocketNotifier>

#include <linux/fib_rules.h>
#include <linux/netlink.h>
#include <linux/nexthop.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vesk::tunnel {

using quelt::tunnelLog;

namespace {

// Where the kernel tells nothing of the firewall's changes, the table is
// looked at this often.
constexpr int tablePollMs = 250;
// While the table cannot be written, it is tried again this often.
constexpr int retryMs = 1000;
// With the kernel's news, a look now and then all the same: news the
// kernel could not hand over is found this late at the latest.
constexpr int quietLookMs = 5000;
// The same while the looks run nft (the library cannot list): the news
// still wakes a look at every change, and a quiet minute starts two.
constexpr int quietProgramLookMs = 30000;
// A change of addresses, links or rules is told this long after its first
// message, so that the rest of its burst comes with it; and changes are
// told at most once in this long, however fast they come.
constexpr int settleMs = 50;
constexpr int toldGapMs = 250;

// What a write needs: the routes' reader and nft, the system's by default.
FirewallKeeper::Settings withSystemCommands(FirewallKeeper::Settings settings) {
    if (!settings.reader)
        settings.reader = LinkAddresses::answeringAddresses(PolicyRoutes::systemReader());
    if (!settings.firewall) settings.firewall = LockTable::systemApplier();
    return settings;
}

Exceptions localExceptions(const FirewallKeeper::Settings& settings) {
    const PolicyRoutes::OnLink onLink = PolicyRoutes::readOnLink(settings.routes, settings.reader);
    return Exceptions{settings.coreUser, onLink.four, onLink.six, onLink.dhcp4};
}

// The whole table, replacing any other of its name in one transaction; what
// it must be found as once written. A write whose echo does not hold the
// table leaves nothing to find it by: it counts as failed.
std::optional<QByteArray> writeTable(const FirewallKeeper::Settings& settings,
                                     const QByteArray& ruleset) {
    const std::optional<QByteArray> echo = settings.firewall(ruleset);
    return echo ? LockTable::standing(*echo) : std::nullopt;
}

}  // namespace

FirewallKeeper::FirewallKeeper(Settings settings, std::function<bool()> wanted)
    : settings_(withSystemCommands(std::move(settings))), wanted_(std::move(wanted)) {
    if (!settings_.firewallListing) {
        systemListing_ = std::make_shared<TableListing>(LockTable::family(), LockTable::tableName(),
                                                        LockTable::nftProgram());
        settings_.firewallListing = [listing = systemListing_] { return listing->list(); };
    }
    clock_.start();
    wake_.setSingleShot(true);
    wake_.setInterval(0);
    connect(&wake_, &QTimer::timeout, this, &FirewallKeeper::look);
    timer_.setSingleShot(true);
    // A deferred write is due within the second it was put off for.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FirewallKeeper::look);
    networkSettle_.setSingleShot(true);
    connect(&networkSettle_, &QTimer::timeout, this, [this] {
        lastTold_ = clock_.elapsed();
        const bool rules = rulesTold_;
        rulesTold_ = false;
        emit networkChanged(rules);
    });
}

FirewallKeeper::~FirewallKeeper() {
    delete networkNotifier_;
    delete tableNotifier_;
}

bool FirewallKeeper::writeOnce(Settings settings) {
    settings = withSystemCommands(std::move(settings));
    if (writeTable(settings, LockTable::ruleset(settings.routes, localExceptions(settings))))
        return true;
    qCWarning(tunnelLog) << "firewall failed";
    return false;
}

void FirewallKeeper::watch() {
    watchNetwork();
    watchTable();
    restartTimer();
}

bool FirewallKeeper::write() {
    exceptions_ = exceptionsNow();
    return rewrite();
}

bool FirewallKeeper::follow(const Exceptions& now) {
    if (now == exceptions_) {
        look();
        return false;
    }
    exceptions_ = now;
    // A failed write keeps the table of before, and is tried again.
    rewrite();
    return true;
}

void FirewallKeeper::look() {
    wake_.stop();
    restartTimer();
    if (!wanted_()) {
        if (removing_) remove();
        return;
    }
    removing_ = false;
    std::optional<QByteArray> listed;
    if (holds_) {
        // The table is the keeper's only while it holds what the write made.
        listed = settings_.firewallListing();
        if (listed && LockTable::standing(*listed) == standing_) return;
    }
    if (!mayWrite()) return;
    if (holds_) warnRewritten();
    // What someone added beside the chain, a write in place would keep.
    rewrite(listed && LockTable::holdsMoreThanItsChain(*listed) ? LockTable::Write::whole
                                                                : LockTable::Write::inPlace);
}

void FirewallKeeper::remove() {
    // A table that cannot be removed now (nft gone meanwhile) would hold
    // the machine's traffic with no tunnel: it is tried again.
    const bool was = removing();
    removing_ = !settings_.firewall(LockTable::removal());
    if (!removing_) written_ = false;
    if (was && !removing_) emit removed();
    holds_ = false;
    standing_.reset();
    restartTimer();
}

bool FirewallKeeper::rewrite(LockTable::Write write) {
    const bool was = holds_;
    standing_ = writeTable(settings_, LockTable::ruleset(settings_.routes, exceptions_, write));
    // A chain someone declared otherwise (another hook or priority) cannot
    // be written in place: the table goes whole.
    if (!standing_ && write == LockTable::Write::inPlace)
        standing_ = writeTable(
            settings_, LockTable::ruleset(settings_.routes, exceptions_, LockTable::Write::whole));
    holds_ = standing_.has_value();
    // Counted from its end: the next second's writes all start after it.
    writes_.append(clock_.elapsed());
    // A table that stays unwritable is told once, not at every retry.
    if (!holds_ && !failed_) qCWarning(tunnelLog) << "firewall failed";
    failed_ = !holds_;
    restartTimer();
    if (!holds_) return false;
    written_ = true;
    if (!was) emit tableRegained();
    return true;
}

namespace {

// The priority of a rule the kernel tells of; none when it cannot be read.
std::optional<quint32> rulePriority(const nlmsghdr* header) {
    const qsizetype length =
        qsizetype(header->nlmsg_len) - qsizetype(NLMSG_LENGTH(sizeof(fib_rule_hdr)));
    if (length < 0) return std::nullopt;
    const auto* attribute = reinterpret_cast<const rtattr*>(
        reinterpret_cast<const char*>(NLMSG_DATA(header)) + NLMSG_ALIGN(sizeof(fib_rule_hdr)));
    int left = int(length);
    for (; RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type != FRA_PRIORITY || RTA_PAYLOAD(attribute) < sizeof(quint32))
            continue;
        quint32 priority = 0;
        std::memcpy(&priority, RTA_DATA(attribute), sizeof priority);
        return priority;
    }
    // A rule with none stands first of all, at 0.
    return 0;
}

}  // namespace

bool FirewallKeeper::takesAwayARule(const nlmsghdr* header) const {
    // A rule of the service's slots but those that follow the networks
    // (which move with every network joined or left, the service's
    // own doing): one taken away by someone leaves the rules open. One that
    // cannot be read through may have been such a rule.
    const std::optional<quint32> priority = rulePriority(header);
    if (!priority) return true;
    const std::optional<RuleSlotRow> slot = PolicyRoutes::slotAt(settings_.routes, *priority);
    return slot && !slot->followsNetwork;
}

bool FirewallKeeper::ofTheLocksPriorities(const nlmsghdr* header) const {
    // A rule added at one of the service's priorities, any slot's: one
    // that is not the lock's own may take traffic around the tunnel.
    const std::optional<quint32> priority = rulePriority(header);
    return !priority || PolicyRoutes::slotAt(settings_.routes, *priority).has_value();
}

bool FirewallKeeper::mayWrite() {
    const qint64 now = clock_.elapsed();
    // A write a whole second old still counts: no second, however it is
    // measured, holds more than the bound.
    while (!writes_.isEmpty() && writes_.first() < now - 1000) writes_.removeFirst();
    if (writes_.size() < maxWritesPerSecond) return true;
    // The table is looked at again once the oldest write of the second is
    // past a second old.
    const qint64 wait = writes_.first() + 1001 - now;
    if (!timer_.isActive() || timer_.remainingTime() > wait)
        timer_.start(int(std::max<qint64>(wait, 1)));
    return false;
}

void FirewallKeeper::warnRewritten() {
    const std::optional<int> times = rewrites_.due();
    if (!times) return;
    if (*times == 1)
        qCWarning(tunnelLog) << "firewall table gone or changed, written again";
    else
        qCWarning(tunnelLog) << "firewall table gone or changed, written again" << *times
                             << "times";
}

void FirewallKeeper::restartTimer() {
    int wait = quietLookMs;
    if (!wanted_ || !wanted_()) {
        if (!removing_) {
            timer_.stop();
            return;
        }
        wait = retryMs;
    } else if (!holds_)
        wait = retryMs;
    else if (systemListing_ && systemListing_->byProgram())
        wait = tableSocket_ ? quietProgramLookMs : retryMs;
    else if (!tableSocket_)
        wait = tablePollMs;
    if (!timer_.isActive() || timer_.remainingTime() > wait) timer_.start(wait);
}

void FirewallKeeper::wake() {
    if (!wake_.isActive()) wake_.start();
}

void FirewallKeeper::watchTable() {
    tableSocket_ = LockTable::openWatch();
    if (!tableSocket_) {
        qCWarning(tunnelLog) << "firewall changes are not told; the table is looked at"
                             << tablePollMs << "ms apart";
        return;
    }
    tableNotifier_ = new QSocketNotifier(tableSocket_.get(), QSocketNotifier::Read, this);
    connect(tableNotifier_, &QSocketNotifier::activated, this, [this] {
        // What was told is read only to know that the table may have
        // changed; the look that follows sees what stands.
        if (LockTable::readWatch(tableSocket_.get())) wake();
    });
}

bool FirewallKeeper::takesAwayARoute(const nlmsghdr* header) const {
    // The unreachable defaults of the tunnel's table and the stop table end
    // what the rules let through (a flush takes them with the rest):
    // without both, a routed lookup goes on to the gateways' rule. The
    // tunnel's default, by its next hop, is the tunnel's own way: without
    // it nothing passes. One that cannot be read through may have been one.
    const qsizetype length = qsizetype(header->nlmsg_len) - qsizetype(NLMSG_LENGTH(sizeof(rtmsg)));
    if (length < 0) return true;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
    quint32 table = route->rtm_table;
    int left = int(length);
    for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left))
        if (attribute->rta_type == RTA_TABLE && RTA_PAYLOAD(attribute) >= sizeof table)
            std::memcpy(&table, RTA_DATA(attribute), sizeof table);
    return table == quint32(settings_.routes.table) ||
           table == quint32(PolicyRoutes::stopTable(settings_.routes));
}

bool FirewallKeeper::takesAwayANextHop(const nlmsghdr* header) const {
    // The tunnel's next hops (the plan's table number for IPv4, the next for
    // IPv6): deleting one takes the tunnel's default with it.
    const qsizetype length = qsizetype(header->nlmsg_len) - qsizetype(NLMSG_LENGTH(sizeof(nhmsg)));
    if (length < 0) return true;
    const auto* attribute = reinterpret_cast<const rtattr*>(
        reinterpret_cast<const char*>(NLMSG_DATA(header)) + NLMSG_ALIGN(sizeof(nhmsg)));
    int left = int(length);
    for (; RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type != NHA_ID || RTA_PAYLOAD(attribute) < sizeof(quint32)) continue;
        quint32 id = 0;
        std::memcpy(&id, RTA_DATA(attribute), sizeof id);
        return id == quint32(settings_.routes.table) || id == quint32(settings_.routes.table + 1);
    }
    return true;
}

Exceptions FirewallKeeper::exceptionsNow() const {
    return localExceptions(settings_);
}

void FirewallKeeper::watchNetwork() {
    // The kernel tells of every address and link that comes or goes (a
    // network joined or left changes which prefixes are local), of every
    // policy rule added or taken away, and of every route and next hop, of
    // which only the tunnel's tables' and its next hops' are read.
    networkSocket_.reset(
        ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    if (!networkSocket_) return;
    sockaddr_nl where{};
    where.nl_family = AF_NETLINK;
    where.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_RULE;
    if (::bind(networkSocket_.get(), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        networkSocket_.reset();
        return;
    }
    for (const int group :
         {RTNLGRP_IPV6_RULE, RTNLGRP_IPV4_ROUTE, RTNLGRP_IPV6_ROUTE, RTNLGRP_NEXTHOP})
        ::setsockopt(networkSocket_.get(), SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group,
                     sizeof group);
    networkNotifier_ = new QSocketNotifier(networkSocket_.get(), QSocketNotifier::Read, this);
    connect(networkNotifier_, &QSocketNotifier::activated, this, [this] {
        alignas(nlmsghdr) char buffer[16384];
        // Routes come and go with every network's doing: only the news that
        // bears on the lock is told.
        bool told = false;
        for (;;) {
            const ssize_t got = ::recv(networkSocket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                int left = int(got);
                for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
                     header = NLMSG_NEXT(header, left)) {
                    const quint16 type = header->nlmsg_type;
                    const bool route = type == RTM_NEWROUTE || type == RTM_DELROUTE ||
                                       type == RTM_NEWNEXTHOP || type == RTM_DELNEXTHOP;
                    // What someone took away, or added or changed where the
                    // lock's own stand: a rule of its priorities, a route of
                    // its tables, its next hop.
                    const bool takesAway = (type == RTM_DELRULE && takesAwayARule(header)) ||
                                           (type == RTM_NEWRULE && ofTheLocksPriorities(header)) ||
                                           ((type == RTM_DELROUTE || type == RTM_NEWROUTE) &&
                                            takesAwayARoute(header)) ||
                                           ((type == RTM_DELNEXTHOP || type == RTM_NEWNEXTHOP) &&
                                            takesAwayANextHop(header));
                    rulesTold_ = rulesTold_ || takesAway;
                    told = told || !route || takesAway;
                }
                continue;
            }
            // Messages the kernel could not queue may have been of rules.
            if (got < 0 && errno == ENOBUFS) {
                rulesTold_ = true;
                told = true;
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            break;
        }
        if (!told) return;
        // The first message of a burst sets the moment it is told, and the
        // rest never put it off.
        if (networkSettle_.isActive()) return;
        const qint64 sinceTold = lastTold_ < 0 ? toldGapMs : clock_.elapsed() - lastTold_;
        networkSettle_.start(int(std::max<qint64>(settleMs, toldGapMs - sinceTold)));
    });
}

}  // namespace vesk::tunnel
