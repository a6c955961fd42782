// How long the tunnel service takes to put the lock's rules back once the
// kernel told it that someone deleted some: what stands read and compared
// with what the lock wants, and the difference written in one netlink step
// in the service's own process, against the way before it, one run of `ip`
// per rule and a reading of what stands. Needs root: the
// rules are written in a network namespace of the benchmark's own. Each
// iteration deletes a burst's rules first (untimed): the tunnel's and the
// last rule, the names' rule for UDP, the gateways' and the stop rule, and
// the tables' unreachable ends. The processor time of the programs started
// is counted as "child_cpu_ms" per put-back.
#include "network/LockPutBack.h"
#include "network/PolicyRoutes.h"

#include <QProcess>

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace {

using namespace vesk::tunnel;
using namespace Qt::StringLiterals;

const RoutePlan plan = PolicyRoutes::standardPlan();
const Exceptions exceptions{990, {u"192.168.77.0/24"_s}, {u"fd77::/64"_s}};

// The rules written once in a network namespace of the process's own.
bool rulesWritten() {
    static const bool written = [] {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0) return false;
        return PolicyRoutes::applyLock(plan, exceptions, true, PolicyRoutes::systemRunner());
    }();
    return written;
}

QList<PolicyRoutes::Command> lock() {
    QList<PolicyRoutes::Command> out;
    for (const PolicyRoutes::Command& command :
         PolicyRoutes::commands(PolicyRoutes::lock(plan, exceptions, true)))
        out.append({command.arguments, false});
    return out;
}

// The burst's deletions, one `ip -batch` a family.
bool deleteABurst() {
    const auto slot = [](RuleSlot which) {
        return QByteArray::number(PolicyRoutes::priority(plan, which));
    };
    const QByteArray table = QByteArray::number(plan.table);
    const QByteArray stop = QByteArray::number(PolicyRoutes::stopTable(plan));
    const QByteArray four =
        "rule del priority " + slot(RuleSlot::tunnel) + "\nrule del priority " +
        slot(RuleSlot::unreachable) + "\nrule del priority " + slot(RuleSlot::names) +
        " ipproto udp dport 53\nrule del priority " + slot(RuleSlot::gateways) +
        "\nrule del priority " + slot(RuleSlot::stop) +
        "\nroute del unreachable default metric 4294967295 table " + stop +
        "\nroute del unreachable default metric 4294967295 table " + table + "\n";
    const QByteArray six = "rule del priority " + slot(RuleSlot::tunnel) +
                           "\nroute del unreachable default metric 4294967295 table " + table +
                           "\n";
    for (const auto& [family, lines] : {std::pair{u"-4"_s, four}, std::pair{u"-6"_s, six}}) {
        QProcess ip;
        ip.start(PolicyRoutes::ipProgram(), {family, u"-batch"_s, u"-"_s});
        ip.write(lines);
        ip.closeWriteChannel();
        if (!ip.waitForFinished(30000) || ip.exitCode() != 0) return false;
    }
    return true;
}

double childMs() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
           (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e3;
}

template <class PutBack>
void measure(benchmark::State& state, PutBack putBack) {
    if (!rulesWritten()) {
        state.SkipWithError("needs root and ip: the rules are written in a namespace of its own");
        return;
    }
    double started = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool deleted = deleteABurst();
        const double before = childMs();
        state.ResumeTiming();
        if (!deleted || !putBack()) {
            state.SkipWithError("the rules were not put back");
            return;
        }
        state.PauseTiming();
        started += childMs() - before;
        state.ResumeTiming();
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(started / double(state.iterations()));
}

void BM_PutBackInOneStep(benchmark::State& state) {
    const QList<RoutingRecord> records = PolicyRoutes::lock(plan, exceptions, true);
    measure(state, [&] {
        return LockPutBack::putBack(plan, records, true) == LockPutBack::Answer::putBack;
    });
}
BENCHMARK(BM_PutBackInOneStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The way before: every rule added again by its own run of `ip`, then the
// rules read back to know whether they stand.
void BM_PutBackByAnIpRunPerRule(benchmark::State& state) {
    const QList<PolicyRoutes::Command> commands = lock();
    const PolicyRoutes::Runner runner = PolicyRoutes::systemRunner();
    const PolicyRoutes::Reader reader = PolicyRoutes::systemReader();
    measure(state, [&] {
        PolicyRoutes::run(commands, runner);
        return PolicyRoutes::stands(plan, true, reader);
    });
}
BENCHMARK(BM_PutBackByAnIpRunPerRule)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
