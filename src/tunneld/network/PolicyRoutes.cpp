/*
 * Turns a plan into Linux policy routing and runs it through `ip`. The rules and unreachable
 * routes are first built as records, then turned into argument lists, and a Runner executes them
 * in order, stopping at the first required one that fails. lock() must stand before open(): it
 * ends the tables in unreachable defaults, over which open() lays better routes through the
 * tunnel's interface, and shut() takes only those away again. No state is kept between calls;
 * table numbers, priorities and next-hop ids are all derived from the plan, so writing, checking
 * and removal must be given the same one.
 */
#include "PolicyRoutes.h"

#include "system/SystemCommand.h"

#include "tunnel/TunnelMeter.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <linux/rtnetlink.h>
#include <netinet/in.h>

#include <algorithm>

namespace vesk::tunnel::PolicyRoutes {

using namespace Qt::StringLiterals;

namespace {

// Takes 64 bits so that plain ints and the whole quint32 range, up to the metric 4294967295, print
// unchanged.
QString number(qint64 n) {
    return QString::number(n);
}

struct Range {
    QHostAddress network;
    int length;
};

// The ranges whose sub-prefixes a network's addresses may take out of the
// tunnel, and the widest prefix taken.
const QList<Range>& localRanges4() {
    static const QList<Range> ranges{
        {QHostAddress(u"10.0.0.0"_s), 8},     {QHostAddress(u"172.16.0.0"_s), 12},
        {QHostAddress(u"192.168.0.0"_s), 16}, {QHostAddress(u"100.64.0.0"_s), 10},
        {QHostAddress(u"169.254.0.0"_s), 16},
    };
    return ranges;
}
const QList<Range>& localRanges6() {
    static const QList<Range> ranges{{QHostAddress(u"fc00::"_s), 7},
                                     {QHostAddress(u"fe80::"_s), 10}};
    return ranges;
}
constexpr int widestLocal4 = 16;

// Both tests are needed: fe80::/9 begins inside fe80::/10 but reaches beyond it, and only the
// comparison of lengths refuses it.
bool withinLocal(const QHostAddress& network, int length, const QList<Range>& ranges) {
    return std::ranges::any_of(ranges, [&](const Range& range) {
        return length >= range.length && network.isInSubnet(range.network, range.length);
    });
}

std::optional<QString> prefixOf(const QString& text, int length) {
    QHostAddress address;
    if (!address.setAddress(text)) return std::nullopt;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        if (length < widestLocal4 || length > 32) return std::nullopt;
        // A shift by 32 is undefined for a 32-bit value, so a length of 32 gets its full mask by
        // itself. For 24, ~0u >> 24 is 0xFF and its complement 0xFFFFFF00.
        const quint32 mask = length == 32 ? ~0u : ~(~0u >> length);
        const QHostAddress network(address.toIPv4Address() & mask);
        if (!withinLocal(network, length, localRanges4())) return std::nullopt;
        return network.toString() + u'/' + number(length);
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol || length < 0 || length > 128)
        return std::nullopt;
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Clears each bit from `length` on, counted from the top of the first byte. For a length of 10
    // the first one cleared is bit 10: byte 1, mask 0x20. A length of 128 clears none.
    for (int bit = length; bit < 128; ++bit) bytes[bit / 8] &= quint8(~(0x80u >> (bit % 8)));
    const QHostAddress network(bytes);
    if (!withinLocal(network, length, localRanges6())) return std::nullopt;
    return network.toString() + u'/' + number(length);
}

QString slot(const RoutePlan& plan, RuleSlot which) {
    return number(priority(plan, which));
}

// Next-hop ids are one number space for both families, so each family needs its own. Table numbers
// are another space: the IPv6 id may equal the stop table's number without a clash.
quint32 nextHop4(const RoutePlan& plan) {
    return quint32(plan.table);
}
quint32 nextHop6(const RoutePlan& plan) {
    return quint32(plan.table + 1);
}

// The metric of the tables' unreachable ends: last of all.
constexpr quint32 lastMetric = 4294967295u;

// Nothing when the text does not parse (parseSubnet then gives a length of -1) or belongs to the
// other family; callers must drop such an entry and not build a rule from it.
std::optional<Prefix> prefix(const QString& text, IpFamily family) {
    const std::pair<QHostAddress, int> subnet = QHostAddress::parseSubnet(text);
    const auto want =
        family == IpFamily::four ? QAbstractSocket::IPv4Protocol : QAbstractSocket::IPv6Protocol;
    if (subnet.second < 0 || subnet.first.protocol() != want) return std::nullopt;
    return Prefix{subnet.first, subnet.second};
}

QString familyOption(IpFamily family) {
    return family == IpFamily::four ? u"-4"_s : u"-6"_s;
}

// A rule of the plan's slot that looks up `table`, or, with none, is
// unreachable; its selectors set by the caller.
RuleRecord ruleOf(const RoutePlan& plan, IpFamily family, RuleSlot which,
                  std::optional<quint32> table) {
    RuleRecord rule;
    rule.family = family;
    rule.priority = quint32(priority(plan, which));
    rule.table = table;
    return rule;
}

// Builds one family's rules. The kernel walks rules by priority, which ruleOf takes from the slot,
// so the order of the calls to `add` does not decide which rule wins. `required` goes unchanged
// into every record, which lets the IPv6 rules fail on a machine without IPv6.
QList<RoutingRecord> familyRules(const RoutePlan& plan, IpFamily family, const Exceptions& e,
                                 const QStringList& locals, bool required) {
    const quint32 table = quint32(plan.table);
    QList<RoutingRecord> out;
    const auto add = [&](const RuleRecord& rule) { out.append({rule, required}); };
    RuleRecord core = ruleOf(plan, family, RuleSlot::core, RT_TABLE_MAIN);
    // The range includes both ends, so the same account twice selects exactly that one.
    core.uids = std::pair{quint32(e.coreUid), quint32(e.coreUid)};
    add(core);
    // A rule names a single protocol, so port 53 takes two. They look up the tunnel's table, which
    // sends a query to a resolver on the local network into the tunnel too.
    for (const quint8 protocol : {quint8(IPPROTO_UDP), quint8(IPPROTO_TCP)}) {
        RuleRecord names = ruleOf(plan, family, RuleSlot::names, table);
        names.protocol = protocol;
        names.port = 53;
        add(names);
    }
    for (const QString& network : locals) {
        RuleRecord outside = ruleOf(plan, family, RuleSlot::outside, RT_TABLE_MAIN);
        outside.to = prefix(network, family);
        // An entry without a readable prefix must be skipped: a rule with no destination would
        // match every packet and send it to the main table.
        if (outside.to) add(outside);
    }
    add(ruleOf(plan, family, RuleSlot::tunnel, table));
    // The kernel checks a new IPv4 gateway through the rules, as a lookup of
    // the link's scope that names the gateway's link as its way: the
    // tunnel's routes and the stop table's, of the universe's scope, pass
    // it over, and the link's connected route answers it here, whatever the
    // network's address and width, with no rule per link to follow (and to
    // lag behind a link that just joined). A default of the main table is
    // passed over. The kernel's check is root's: a send that asks not to be
    // routed (SO_DONTROUTE, which needs no privilege) is a lookup of the
    // link's scope too, and another account's must not find the hosts a
    // network declares on its link (public ones too) here. IPv6 gateways
    // are checked in the main table first and need no rule.
    if (family == IpFamily::four) {
        // This table holds nothing but an unreachable default, so an ordinary lookup ends here and
        // does not go on to the gateways rule, which leads to the main table.
        add(ruleOf(plan, family, RuleSlot::stop, quint32(stopTable(plan))));
        RuleRecord gateways = ruleOf(plan, family, RuleSlot::gateways, RT_TABLE_MAIN);
        gateways.uids = std::pair{0u, 0u};
        gateways.suppressPrefixLength = 0;
        add(gateways);
    }
    add(ruleOf(plan, family, RuleSlot::unreachable, std::nullopt));
    return out;
}

// The `ip` words of a rule, after its verb.
QStringList ruleWords(const RuleRecord& rule) {
    QStringList out{u"priority"_s, number(rule.priority)};
    if (rule.uids)
        out << u"uidrange"_s << number(rule.uids->first) + u'-' + number(rule.uids->second);
    // familyRules sets no protocol but UDP and TCP, so whatever is not UDP is written as tcp.
    if (rule.protocol) out << u"ipproto"_s << (*rule.protocol == IPPROTO_UDP ? u"udp"_s : u"tcp"_s);
    if (rule.port) out << u"dport"_s << number(*rule.port);
    if (rule.to) out << u"to"_s << rule.to->network.toString() + u'/' + number(rule.to->length);
    if (!rule.table)
        out << u"unreachable"_s;
    else
        out << u"table"_s << (*rule.table == RT_TABLE_MAIN ? u"main"_s : number(*rule.table));
    if (rule.suppressPrefixLength)
        out << u"suppress_prefixlength"_s << number(*rule.suppressPrefixLength);
    return out;
}

// Adding and deleting use the same words. A deletion thus names the destination as well as the
// priority, and picks one network's rule among the several that share the outside slot.
QStringList ruleArguments(const RuleRecord& rule, const QString& verb) {
    return QStringList{familyOption(rule.family), u"rule"_s, verb} + ruleWords(rule);
}

QStringList withOnLink(QStringList fixed, const QStringList& onLink) {
    for (const QString& prefix : onLink)
        if (!fixed.contains(prefix)) fixed.append(prefix);
    return fixed;
}

}  // namespace

int priority(const RoutePlan& plan, RuleSlot which) {
    for (const RuleSlotRow& row : ruleSlots)
        if (row.slot == which) return plan.priority + row.offset;
    // Every slot has its row.
    Q_UNREACHABLE();
    return plan.priority;
}

// The plan thus owns two table numbers, its own and the next one; both are emptied by tearDown.
int stopTable(const RoutePlan& plan) {
    return plan.table + 1;
}

// The inverse of priority(): which slot a rule found at this priority belongs to, or nothing for a
// priority outside the plan's. The sum is made in 64 bits so that it cannot overflow.
std::optional<RuleSlotRow> slotAt(const RoutePlan& plan, qint64 priority) {
    for (const RuleSlotRow& row : ruleSlots)
        if (qint64(plan.priority) + row.offset == priority) return row;
    return std::nullopt;
}

RoutePlan standardPlan() {
    return RoutePlan{u"xray0"_s, 22347, 22340, 1500};
}

QString tunnelAddress() {
    return quelt::TunnelMeter::tunnelAddress.toString();
}

// Adds one to the address as a number. A tunnel address ending in .1 would give .2, the other host
// of the /30 that makeInterface sets.
QString tunnelResolver() {
    QHostAddress address(tunnelAddress());
    return QHostAddress(address.toIPv4Address() + 1).toString();
}

// These entries are compared as text with the prefixes read from the links, so they must keep the
// spelling that prefixOf produces.
QStringList localNetworks4() {
    return {u"169.254.0.0/16"_s, u"224.0.0.0/4"_s, u"255.255.255.255/32"_s};
}

QStringList localNetworks6() {
    return {u"fe80::/10"_s, u"ff00::/8"_s};
}

OnLink onLinkPrefixes(const QByteArray& addressesJson, const QString& tunName) {
    OnLink out;
    for (const QJsonValue& link : QJsonDocument::fromJson(addressesJson).array()) {
        const QJsonObject object = link.toObject();
        // The tunnel's own network must not become an exception, or packets to it would be looked
        // up in the main table.
        if (object.value(u"ifname").toString() == tunName) continue;
        if (object.value(u"flags").toArray().contains(u"LOOPBACK"_s)) continue;
        for (const QJsonValue& entry : object.value(u"addr_info").toArray()) {
            const QJsonObject address = entry.toObject();
            if (address.value(u"scope") == u"host"_s) continue;
            // A missing prefix length reads as -1, which prefixOf refuses in both families.
            const std::optional<QString> prefix =
                prefixOf(address.value(u"local").toString(), address.value(u"prefixlen").toInt(-1));
            if (!prefix) continue;
            const QString family = address.value(u"family").toString();
            // A family that is neither of the two also picks the IPv4 list here; the condition
            // below keeps it from being added.
            QStringList& list = family == u"inet6" ? out.six : out.four;
            if ((family == u"inet" || family == u"inet6") && !list.contains(*prefix))
                list.append(*prefix);
        }
    }
    return out;
}

// The order matters: the device must exist before its size, state and address can be set. Every
// step is required, so a failure ends the run with the earlier steps still in place. `user 0`
// makes root the device's owner.
QList<Command> makeInterface(const RoutePlan& plan) {
    return {
        {{u"tuntap"_s, u"add"_s, u"dev"_s, plan.tunName, u"mode"_s, u"tun"_s, u"user"_s, u"0"_s},
         true},
        {{u"link"_s, u"set"_s, u"dev"_s, plan.tunName, u"mtu"_s, number(plan.mtu)}, true},
        {{u"link"_s, u"set"_s, u"dev"_s, plan.tunName, u"up"_s}, true},
        {{u"-4"_s, u"addr"_s, u"replace"_s, tunnelAddress() + u"/30"_s, u"dev"_s, plan.tunName},
         true},
    };
}

// Not required, so an interface that is already gone counts as removed.
QList<Command> removeInterface(const RoutePlan& plan) {
    return {{{u"link"_s, u"del"_s, u"dev"_s, plan.tunName}, false}};
}

// Gives every record of the locked state, in the order to write them. With `ipv6` false the IPv6
// records are still in the list, but their failure is ignored. IPv6 gets no stop table, as
// familyRules makes the stop rule for IPv4 alone.
QList<RoutingRecord> lock(const RoutePlan& plan, const Exceptions& exceptions, bool ipv6) {
    const auto end = [](IpFamily family, int table, bool required) {
        return RoutingRecord{RouteRecord{family, quint32(table), std::nullopt, lastMetric},
                             required};
    };
    // The unreachable defaults come last in each family's table (the highest
    // metric), and first in time: no rule points at an empty table.
    QList<RoutingRecord> out{end(IpFamily::four, plan.table, true),
                             end(IpFamily::six, plan.table, ipv6),
                             end(IpFamily::four, stopTable(plan), true)};
    out += familyRules(plan, IpFamily::four, exceptions,
                       withOnLink(localNetworks4(), exceptions.onLink4), true);
    out += familyRules(plan, IpFamily::six, exceptions,
                       withOnLink(localNetworks6(), exceptions.onLink6), ipv6);
    return out;
}

// Each next hop comes before the route that names it by id, and the interface must already exist.
// The routes carry no metric of their own, so the kernel prefers them to lock()'s defaults at
// 4294967295. Those stay underneath and take over once the next hop is gone.
QList<RoutingRecord> open(const RoutePlan& plan, bool ipv6) {
    const quint32 table = quint32(plan.table);
    return {
        {NextHopRecord{IpFamily::four, nextHop4(plan), plan.tunName}, true},
        {RouteRecord{IpFamily::four, table, nextHop4(plan), std::nullopt}, true},
        {NextHopRecord{IpFamily::six, nextHop6(plan), plan.tunName}, ipv6},
        {RouteRecord{IpFamily::six, table, nextHop6(plan), std::nullopt}, ipv6},
    };
}

// Routes and next hops use `replace`, so writing them again does no harm; rules have only `add`. A
// route without a next hop becomes `route replace unreachable default metric 4294967295 table N`.
// As the metric is part of a route's identity, open()'s default does not replace that one.
QStringList ipArguments(const RoutingRecord& record) {
    if (const auto* rule = std::get_if<RuleRecord>(&record.what))
        return ruleArguments(*rule, u"add"_s);
    if (const auto* route = std::get_if<RouteRecord>(&record.what)) {
        QStringList out{familyOption(route->family), u"route"_s, u"replace"_s};
        if (!route->nextHop) out << u"unreachable"_s;
        out << u"default"_s;
        if (route->nextHop) out << u"nhid"_s << number(*route->nextHop);
        if (route->metric) out << u"metric"_s << number(*route->metric);
        return out << u"table"_s << number(route->table);
    }
    const auto& hop = std::get<NextHopRecord>(record.what);
    return {familyOption(hop.family), u"nexthop"_s, u"replace"_s, u"id"_s,
            number(hop.id),           u"dev"_s,     hop.device};
}

QList<Command> commands(const QList<RoutingRecord>& records) {
    QList<Command> out;
    for (const RoutingRecord& record : records) out.append({ipArguments(record), record.required});
    return out;
}

// Closes the tunnel but leaves the lock: with the routes over the next hops gone, lookups in the
// tunnel's table meet its unreachable default. Neither command is required, so shutting twice is
// no failure.
QList<Command> shut(const RoutePlan& plan) {
    // A next hop goes with every route over it.
    return {{{u"nexthop"_s, u"del"_s, u"id"_s, number(nextHop4(plan))}, false},
            {{u"nexthop"_s, u"del"_s, u"id"_s, number(nextHop6(plan))}, false}};
}

// Rules go before the tables they point at. A rule is named here by priority alone, and the kernel
// deletes one per call, so callers repeat the command until it fails. applyLock and remove also
// read these lists by position, `rule` at index 1 and the priority at index 4; the word order must
// stay.
QList<Command> tearDown(const RoutePlan& plan) {
    QList<Command> out = shut(plan);
    for (const QString& family : {u"-4"_s, u"-6"_s}) {
        for (const RuleSlotRow& row : ruleSlots)
            out.append({{family, u"rule"_s, u"del"_s, u"priority"_s, slot(plan, row.slot)}, false});
        // A flush of an IPv6 table leaves its unreachable routes.
        for (const int table : {plan.table, stopTable(plan)}) {
            // The metric is lastMetric written out as text. The two must change together, or the
            // deletion no longer matches the route that lock() wrote.
            out.append({{family, u"route"_s, u"del"_s, u"unreachable"_s, u"default"_s, u"metric"_s,
                         u"4294967295"_s, u"table"_s, number(table)},
                        false});
            out.append({{family, u"route"_s, u"flush"_s, u"table"_s, number(table)}, false});
        }
    }
    return out;
}

QString ipProgram() {
    return SystemCommand::systemProgram({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"});
}

// The program is looked up once, when the reader is made, and its path is kept for all later
// calls.
Reader systemReader() {
    const QString program = ipProgram();
    return [program](const QStringList& arguments) {
        return SystemCommand::run(program, arguments, 5000);
    };
}

// Success is the reader having returned something; the output itself is dropped, and an empty one
// still counts.
Runner systemRunner() {
    return [read = systemReader()](const QStringList& arguments) {
        return read(arguments).has_value();
    };
}

// The kernel provides this file while its IPv6 is loaded, whether or not an interface has an
// address. The answer decides whether a failing IPv6 command matters.
bool ipv6Enabled() {
    return QFileInfo::exists(u"/proc/net/if_inet6"_s);
}

// One reading serves both the prefixes and the DHCP links, so they describe the same moment. When
// it fails the result is empty, which leaves only the fixed local networks outside the tunnel.
OnLink readOnLink(const RoutePlan& plan, const Reader& read) {
    const std::optional<QByteArray> shown = read({u"-j"_s, u"addr"_s, u"show"_s});
    if (!shown) return {};
    OnLink out = onLinkPrefixes(*shown, plan.tunName);
    out.dhcp4 = DhcpLinks::of(*shown, plan.tunName);
    return out;
}

// Failures of optional commands are passed over. A required one ends the run and leaves what was
// already applied; undoing it is the caller's part, as applyLock does with remove().
bool run(const QList<Command>& commands, const Runner& runner) {
    for (const Command& command : commands)
        if (!runner(command.arguments) && command.required) return false;
    return true;
}

// Replaces whatever rules stand with the plan's: raise the barrier, clear the old, write the new,
// lower the barrier. When it returns false the plan's rules and tables have been taken down as far
// as the runner could.
bool applyLock(const RoutePlan& plan, const Exceptions& exceptions, bool ipv6,
               const Runner& runner) {
    // Rules of an earlier run may be in place (a kept-on tunnel whose service
    // restarted): while they are replaced, nothing gets through at all.
    const QString barrier = slot(plan, RuleSlot::barrier);
    const QList<Command> raising{
        {{u"-4"_s, u"rule"_s, u"add"_s, u"priority"_s, barrier, u"unreachable"_s}, true},
        {{u"-6"_s, u"rule"_s, u"add"_s, u"priority"_s, barrier, u"unreachable"_s}, ipv6}};
    // Without a raised barrier the new lock is not written; the old rules are still cleared, and
    // the call ends in remove() and false.
    const bool raised = run(raising, runner);
    for (const Command& command : tearDown(plan)) {
        // The teardown goes through every slot; deleting the barrier with the others would lift it
        // before the new rules stand. In a rule's deletion the priority is at index 4.
        const bool isBarrier = command.arguments.value(4) == barrier;
        // A rule's deletion is repeated until it fails: three exceptions at one priority take four
        // calls. Other commands run once. The bound of 256 ends the loop even if the runner keeps
        // succeeding.
        for (int round = 0; round < 256 && !isBarrier && runner(command.arguments); ++round)
            if (command.arguments.value(1) != u"rule") break;
    }
    const bool locked = raised && run(commands(lock(plan, exceptions, ipv6)), runner);
    // Lowered on success and failure alike, since a barrier left behind would block all traffic.
    // On success the new rules are already in place underneath it.
    for (const QString& family : {u"-4"_s, u"-6"_s})
        for (int round = 0; round < 256; ++round)
            if (!runner({family, u"rule"_s, u"del"_s, u"priority"_s, barrier})) break;
    if (!locked) remove(plan, runner);
    return locked;
}

// Checks that the lock is in the kernel, not that the tunnel is open: the routes over the next
// hops are not looked at. A rule is recognised by its priority alone, not by its selectors. A
// reading that fails counts as not standing.
bool stands(const RoutePlan& plan, bool ipv6, const Reader& read) {
    QStringList families{u"-4"_s};
    if (ipv6) families.append(u"-6"_s);
    for (const QString& family : families) {
        const std::optional<QByteArray> rules = read({family, u"rule"_s, u"show"_s});
        const std::optional<QByteArray> routes =
            read({family, u"route"_s, u"show"_s, u"table"_s, number(plan.table)});
        // IPv6 has no stop table, so its main reading stands in and the check below simply runs
        // twice on it.
        const std::optional<QByteArray> stops =
            family == u"-4"
                ? read({family, u"route"_s, u"show"_s, u"table"_s, number(stopTable(plan))})
                : routes;
        if (!rules || !routes || !stops) return false;
        const QList<QByteArray> lines = rules->split('\n');
        for (const RuleSlotRow& row : ruleSlots) {
            // Some slots exist for IPv4 alone, such as stop and gateways, and must not be missed
            // in IPv6.
            if (!row.stands || (family == u"-6" && !row.ipv6)) continue;
            // The colon closes the number, so that priority 2234 does not match a line that begins
            // with 22340.
            const QByteArray start = slot(plan, row.slot).toLatin1() + ':';
            if (std::ranges::none_of(lines,
                                     [&](const QByteArray& l) { return l.startsWith(start); }))
                return false;
        }
        for (const QByteArray* shown : {&*routes, &*stops})
            if (std::ranges::none_of(shown->split('\n'), [](const QByteArray& l) {
                    return l.startsWith("unreachable default ");
                }))
                return false;
    }
    return true;
}

bool applyExceptions(const RoutePlan& plan, const Exceptions& before, const Exceptions& after,
                     bool ipv6, const Runner& runner) {
    // Only what moved: the rules that stay are never away, not even for a
    // moment, so a gateway checked meanwhile is answered as before.
    QList<Command> out;
    const auto moved = [&](IpFamily family, const QStringList& fixed, const QStringList& was,
                           const QStringList& now, bool required) {
        const auto rule = [&](const QString& network) -> std::optional<RuleRecord> {
            RuleRecord outside = ruleOf(plan, family, RuleSlot::outside, RT_TABLE_MAIN);
            outside.to = prefix(network, family);
            if (!outside.to) return std::nullopt;
            return outside;
        };
        for (const QString& network : was)
            if (!now.contains(network) && !fixed.contains(network))
                if (const std::optional<RuleRecord> gone = rule(network))
                    out.append({ruleArguments(*gone, u"del"_s), false});
        for (const QString& network : now)
            if (!was.contains(network) && !fixed.contains(network))
                if (const std::optional<RuleRecord> joined = rule(network))
                    out.append({ruleArguments(*joined, u"add"_s), required});
    };
    moved(IpFamily::four, localNetworks4(), before.onLink4, after.onLink4, true);
    moved(IpFamily::six, localNetworks6(), before.onLink6, after.onLink6, ipv6);
    return run(out, runner);
}

// Takes down rules, routes and next hops, the barrier's slot included, and ignores every failure,
// so it also serves for a lock that was only half written.
void remove(const RoutePlan& plan, const Runner& runner) {
    for (const Command& command : tearDown(plan)) {
        // The runner is called before this flag is tested, so commands other than rule deletions
        // run exactly once.
        const bool isRuleDeletion = command.arguments.value(1) == u"rule";
        // One rule per call; an earlier run may have left several.
        for (int round = 0; round < 256 && runner(command.arguments) && isRuleDeletion; ++round) {
        }
    }
}

}  // namespace vesk::tunnel::PolicyRoutes
