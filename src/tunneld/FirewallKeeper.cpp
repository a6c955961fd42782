#include "FirewallKeeper.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::tunnel {

Q_DECLARE_LOGGING_CATEGORY(tunnelLog)

namespace {

// Where the kernel tells nothing of the firewall's changes, the table is
// looked at this often.
constexpr int tablePollMs = 250;

// What a write needs: the routes' reader and nft, the system's by default.
FirewallKeeper::Settings withSystemCommands(FirewallKeeper::Settings settings) {
    if (!settings.reader) settings.reader = PolicyRoutes::systemReader();
    if (!settings.firewall) settings.firewall = KillSwitch::systemApplier();
    return settings;
}

Exceptions localExceptions(const FirewallKeeper::Settings& settings) {
    const PolicyRoutes::OnLink onLink = PolicyRoutes::readOnLink(settings.routes, settings.reader);
    return Exceptions{settings.coreUser, onLink.four, onLink.six};
}

// The whole table, replacing any other of its name in one transaction.
bool writeTable(const FirewallKeeper::Settings& settings, const Exceptions& exceptions) {
    if (settings.firewall(KillSwitch::ruleset(settings.routes, exceptions))) return true;
    qCWarning(tunnelLog) << "firewall failed";
    return false;
}

}  // namespace

FirewallKeeper::FirewallKeeper(Settings settings, std::function<bool()> wanted)
    : settings_(withSystemCommands(std::move(settings))), wanted_(std::move(wanted)) {
    if (!settings_.firewallListing) settings_.firewallListing = KillSwitch::systemLister();
}

FirewallKeeper::~FirewallKeeper() {
    delete addressNotifier_;
    if (addressSocket_ >= 0) ::close(addressSocket_);
    delete tableNotifier_;
    if (tableSocket_ >= 0) ::close(tableSocket_);
}

bool FirewallKeeper::writeOnce(Settings settings) {
    settings = withSystemCommands(std::move(settings));
    return writeTable(settings, localExceptions(settings));
}

void FirewallKeeper::watch() {
    watchAddresses();
    watchTable();
}

bool FirewallKeeper::write() {
    exceptions_ = currentExceptions();
    return guard();
}

bool FirewallKeeper::follow() {
    const Exceptions now = currentExceptions();
    if (now == exceptions_) return false;
    exceptions_ = now;
    // A failed write keeps the table of before, with its exceptions.
    guard();
    return true;
}

void FirewallKeeper::lookWithoutNews() {
    if (tableSocket_ < 0) checkTable(false);
}

void FirewallKeeper::remove() {
    settings_.firewall(KillSwitch::removal());
    guarded_ = false;
}

bool FirewallKeeper::guard() {
    guarded_ = writeTable(settings_, exceptions_);
    if (!guarded_) return false;
    // The kernel told of this write before nft ended: that news is the
    // keeper's own, and goes unread.
    if (tableSocket_ >= 0) KillSwitch::readWatch(tableSocket_);
    tableListing_ = settings_.firewallListing().value_or(QByteArray());
    return true;
}

void FirewallKeeper::watchTable() {
    tableSocket_ = KillSwitch::openWatch();
    if (tableSocket_ < 0) {
        qCWarning(tunnelLog) << "firewall changes are not told; the table is looked at"
                             << tablePollMs << "ms apart";
        connect(&tableCheck_, &QTimer::timeout, this, [this] { checkTable(false); });
        tableCheck_.start(tablePollMs);
        return;
    }
    tableNotifier_ = new QSocketNotifier(tableSocket_, QSocketNotifier::Read, this);
    connect(tableNotifier_, &QSocketNotifier::activated, this, [this] {
        // A burst of news (a whole ruleset flushed) is one write.
        if (KillSwitch::readWatch(tableSocket_)) checkTable(true);
    });
}

void FirewallKeeper::checkTable(bool told) {
    if (!wanted_()) return;
    // News of the table is someone else's change: no time is lost on
    // looking first. Without news, a listing other than the one after the
    // keeper's own write tells the same.
    if (!told) {
        const std::optional<QByteArray> listed = settings_.firewallListing();
        if (guarded_ && listed && *listed == tableListing_) return;
    }
    // One transaction, like every write before.
    qCWarning(tunnelLog) << "firewall table gone or changed, written again";
    guard();
}

Exceptions FirewallKeeper::currentExceptions() const {
    return localExceptions(settings_);
}

void FirewallKeeper::watchAddresses() {
    // The kernel tells of every address that comes or goes: a network joined
    // or left changes which prefixes are local.
    addressSocket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (addressSocket_ < 0) return;
    sockaddr_nl where{};
    where.nl_family = AF_NETLINK;
    where.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(addressSocket_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        ::close(addressSocket_);
        addressSocket_ = -1;
        return;
    }
    addressNotifier_ = new QSocketNotifier(addressSocket_, QSocketNotifier::Read, this);
    connect(addressNotifier_, &QSocketNotifier::activated, this, [this] {
        char buffer[16384];
        while (::recv(addressSocket_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        // Changes come in bursts; the prefixes are read once it settles.
        addressesSettle_.start();
    });
    addressesSettle_.setSingleShot(true);
    addressesSettle_.setInterval(300);
    connect(&addressesSettle_, &QTimer::timeout, this, &FirewallKeeper::addressesChanged);
}

}  // namespace vesk::tunnel
