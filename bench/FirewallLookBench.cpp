// What one look at the tunnel service's firewall table costs, made every few
// seconds while a tunnel is up: the table listed in the process through the
// system's nftables library, against a run of the nft program for it. Both
// are read into what the table holds. Needs root: the table is written in a
// network namespace of the benchmark's own. The processor time of the
// programs started is counted as "child_cpu_ms" per look.
#include "LockTable.h"
#include "SystemCommand.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace vesk::tunnel;
using namespace Qt::StringLiterals;

// The table written once in a network namespace of the process's own.
bool tableWritten() {
    static const bool written = [] {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0) return false;
        const RoutePlan plan = PolicyRoutes::standardPlan();
        const Exceptions exceptions{990, {u"192.168.77.0/24"_s}, {u"fd77::/64"_s}};
        return LockTable::systemApplier()(LockTable::ruleset(plan, exceptions)).has_value();
    }();
    return written;
}

double childMs() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
           (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e3;
}

template <class Look>
void measure(benchmark::State& state, Look look) {
    if (!tableWritten()) {
        state.SkipWithError("needs root and nft: the table is written in a namespace of its own");
        return;
    }
    const double before = childMs();
    for (auto _ : state) {
        const std::optional<QByteArray> found = look();
        if (!found) {
            state.SkipWithError("the table was not found");
            return;
        }
        benchmark::DoNotOptimize(LockTable::standing(*found));
    }
    state.counters["child_cpu_ms"] =
        benchmark::Counter((childMs() - before) / double(state.iterations()));
}

void BM_LookInProcess(benchmark::State& state) {
    // The library's socket is made in the namespace the table is in.
    tableWritten();
    const LockTable::Lister lister = LockTable::systemLister();
    measure(state, lister);
}
BENCHMARK(BM_LookInProcess)->Unit(benchmark::kMicrosecond);

void BM_LookByTheNftProgram(benchmark::State& state) {
    const QString nft = LockTable::nftProgram();
    measure(state, [&] {
        return SystemCommand::run(nft, {u"-j"_s, u"list"_s, u"table"_s, u"inet"_s, u"vesk"_s},
                                  10000);
    });
}
BENCHMARK(BM_LookByTheNftProgram)->Unit(benchmark::kMicrosecond);

}  // namespace
