#include "LockPutBack.h"

#include "RoutingMessages.h"

#include <cerrno>

namespace vesk::tunnel::LockPutBack {

namespace {

bool ofFamilies(const RoutingRecord& record, bool ipv6) {
    return ipv6 || record.family() == IpFamily::four;
}

// What the kernel shows of one kind, compared with what is wanted of it:
// the requests that delete what must not stand, and the wanted records
// that do not stand equal.
struct Difference {
    QList<QByteArray> deletions;
    QList<RoutingRecord> missing;
};

void compare(const QList<RoutingMessages::Shown>& shown, const QList<RoutingRecord>& wanted,
             Difference* out) {
    for (const RoutingMessages::Shown& one : shown) {
        const bool isWanted = one.record && std::ranges::any_of(wanted, [&](const auto& w) {
                                  return w.what == one.record->what;
                              });
        if (!isWanted) out->deletions.append(one.deletion);
    }
    for (const RoutingRecord& record : wanted)
        if (std::ranges::none_of(shown, [&](const RoutingMessages::Shown& one) {
                return one.record && one.record->what == record.what;
            }))
            out->missing.append(record);
}

template <typename Record>
QList<RoutingRecord> only(const QList<RoutingRecord>& records, IpFamily family) {
    QList<RoutingRecord> out;
    for (const RoutingRecord& record : records)
        if (std::holds_alternative<Record>(record.what) && record.family() == family)
            out.append(record);
    return out;
}

// One look at what stands and one step that makes it what is wanted.
Answer once(const RoutePlan& plan, const QList<RoutingRecord>& asked, bool ipv6) {
    QList<RoutingRecord> wanted;
    for (const RoutingRecord& record : asked)
        if (ofFamilies(record, ipv6)) wanted.append(record);
    RoutingMessages kernel;
    QList<IpFamily> families{IpFamily::four};
    if (ipv6) families.append(IpFamily::six);
    Difference rules;
    Difference routes;
    Difference hops;
    for (const IpFamily family : families) {
        // Every rule of the plan's priorities is the service's.
        const std::optional<QList<RoutingMessages::Shown>> shown = kernel.rules(family);
        if (!shown) return Answer::failed;
        QList<RoutingMessages::Shown> ours;
        for (const RoutingMessages::Shown& rule : *shown)
            if (PolicyRoutes::slotAt(plan, rule.key)) ours.append(rule);
        compare(ours, only<RuleRecord>(wanted, family), &rules);
        // So is every route of its tables.
        for (const int table : {plan.table, PolicyRoutes::stopTable(plan)}) {
            const std::optional<QList<RoutingMessages::Shown>> standing =
                kernel.routes(family, quint32(table));
            if (!standing) return Answer::failed;
            QList<RoutingRecord> inTable;
            for (const RoutingRecord& record : only<RouteRecord>(wanted, family))
                if (std::get<RouteRecord>(record.what).table == quint32(table))
                    inTable.append(record);
            compare(*standing, inTable, &routes);
        }
    }
    // The next hops the lock wants, by their ids: others are none of its own.
    const QList<RoutingRecord> wantedHops =
        only<NextHopRecord>(wanted, IpFamily::four) + only<NextHopRecord>(wanted, IpFamily::six);
    if (!wantedHops.isEmpty()) {
        const std::optional<QList<RoutingMessages::Shown>> shown = kernel.nextHops();
        if (!shown) return Answer::failed;
        QList<RoutingMessages::Shown> ours;
        for (const RoutingMessages::Shown& hop : *shown)
            if (std::ranges::any_of(wantedHops, [&](const RoutingRecord& w) {
                    return std::get<NextHopRecord>(w.what).id == hop.key;
                }))
                ours.append(hop);
        compare(ours, wantedHops, &hops);
        // A next hop of the lock's id that stands otherwise is replaced in
        // place (its routes follow it), never deleted first.
        hops.deletions.clear();
    }

    // Whatever stands in the lock's place goes first, then what is missing
    // is written: next hops before the routes by them, routes before the
    // rules that look them up. A route the lock wants replaces one that
    // stands in its place.
    QList<QByteArray> requests = rules.deletions + routes.deletions;
    const qsizetype deletions = requests.size();
    for (const Difference* kind : {&hops, &routes, &rules})
        for (const RoutingRecord& record : kind->missing) {
            const std::optional<QByteArray> request = RoutingMessages::request(record);
            if (!request) return Answer::failed;
            requests.append(*request);
        }
    if (requests.isEmpty()) return Answer::standing;
    const std::optional<QList<int>> answers = kernel.ask(requests);
    if (!answers) return Answer::failed;
    for (qsizetype at = 0; at < answers->size(); ++at) {
        const int error = (*answers)[at];
        // Gone meanwhile, or added meanwhile by someone: a rule the kernel
        // finds equal in every selector.
        const bool fine = error == 0 || (at < deletions && (error == -ENOENT || error == -ESRCH)) ||
                          (at >= deletions && error == -EEXIST);
        if (!fine) return Answer::failed;
    }
    return Answer::putBack;
}

}  // namespace

Answer putBack(const RoutePlan& plan, const QList<RoutingRecord>& asked, bool ipv6) {
    // The kernel changes the tables by itself too: it drops the tunnel's
    // next hop, and the routes by it, the moment the core lets go of the
    // device, and interrupts a look at a table that changes meanwhile. A
    // route shown by a next hop gone since cannot be deleted by it (the
    // kernel refuses the request as invalid), so a refusal or an
    // interrupted look is met by looking again, a few times, before the
    // caller writes the rules anew whole.
    Answer answer = Answer::failed;
    for (int round = 0; round < 3 && answer == Answer::failed; ++round)
        answer = once(plan, asked, ipv6);
    return answer;
}

}  // namespace vesk::tunnel::LockPutBack
