// The booster's hot paths: the one-second tick while nothing is due, the
// process scan of every detection pass, and a model change with a large
// catalogue and many entrances.
#include "../../tests/app/ScriptedConnection.h"

#include "AppBenchMain.h"
#include "LinuxProcesses.h"
#include "ScriptedProcesses.h"
#include "base/VirtualTime.h"
#include "booster/BoosterModel.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using vesk::BoosterModel;
using vesk::test::ScriptedConnection;

BoosterModel::Services services(const QTemporaryDir& dir) {
    BoosterModel::Services s;
    auto time = std::make_shared<quelt::VirtualTime>();
    s.clock = time;
    s.sleeper = time;
    s.games =
        std::make_shared<vesk::DesktopGames>(std::make_shared<vesk::platform::ScriptedProcesses>());
    s.detect = [](const QList<quelt::ServerProfile::Game>&) { return QList<quelt::FoundGame>{}; };
    s.background = [](std::function<void()> work) { work(); };
    s.cacheRoot = dir.filePath("cache");
    s.runTimer = false;
    return s;
}

void BM_IdleTick(benchmark::State& state) {
    QTemporaryDir dir;
    ScriptedConnection conn;
    BoosterModel model(conn, services(dir));
    // The loop does not move the virtual clock forward itself, it just calls the tick again.
    for (auto _ : state) model.second();
}
BENCHMARK(BM_IdleTick);

void BM_RunningProcesses(benchmark::State& state) {
    // Unlike the scripted list in services(), this one scans the real machine, so results compare
    // only between similar process loads.
    const vesk::platform::LinuxProcesses processes;
    for (auto _ : state) benchmark::DoNotOptimize(processes.running());
}
BENCHMARK(BM_RunningProcesses)->Unit(benchmark::kMicrosecond);

void BM_ChangedLargeSetup(benchmark::State& state) {
    QTemporaryDir dir;
    ScriptedConnection conn;
    quelt::ServerProfile profile;
    QList<quelt::ServerProfile::Game> games;
    for (int i = 0; i < 50; ++i) {
        quelt::ServerProfile::Game g;
        g.id = QStringLiteral("game-%1").arg(i);
        g.name = QStringLiteral("Игра %1").arg(i);
        g.process = {QStringLiteral("game%1.exe").arg(i)};
        games.append(g);
    }
    profile.games = games;
    // The connection is filled before the model is made, so the setup stays out of the measured
    // time.
    conn.profile_ = profile;
    conn.phase_ = ScriptedConnection::Phase::on;
    for (int i = 0; i < 40; ++i) {
        quelt::ServerProfile::Entrance e;
        e.id = QStringLiteral("e%1").arg(i);
        e.tag = QStringLiteral("🇩🇪 Узел %1").arg(i);
        e.node = QStringLiteral("de%1").arg(i);
        conn.entrances_.append(e);
        conn.pings_.insert(e.id, 20 + i);
    }
    conn.gamesRoute_ = quelt::XrayConfig::GamesRoute{"games", {"e1", "e2"}, std::nullopt};
    conn.balancerPicks_ = {{"games", "e1"}, {"games-eu", "e2"}, {"games-asia", "e3"}};
    // Entrance 1 is e1, the same one the games balancer picks above, so route, pick and entrance
    // agree. The index needs the loop above to have run.
    conn.gamesVia_ = conn.entrances_[1];
    BoosterModel model(conn, services(dir));
    for (auto _ : state) {
        conn.announce();
        // Runs what the announcement queued within the same iteration, so it is measured and does
        // not pile up.
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(model.revision());
}
BENCHMARK(BM_ChangedLargeSetup)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return vesk::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
