// The tray popover: building a fresh connection panel for an opening (it
// must stay well under 50 ms), one change of the connection model reaching
// the open panel, and the cost of an idle tray, counted as the timer events
// the event loop delivers while the popover is closed (there must be none:
// no clock, animation or poll keeps running for a hidden panel).
#include "../../tests/app/ConnectionParts.h"

#include "AppBenchMain.h"
#include "ScriptedStatusItem.h"
#include "shell/ConnectionPanelSource.h"
#include "shell/ConnectionUI.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

namespace {

using vesk::ConnectionUI;
using vesk::test::ConnectionParts;

// A model with the service's setup, connected through the scripted tunnel,
// and its tray.
struct ConnectedTray {
    ConnectedTray() {
        parts.make();
        parts.addSetup();
        parts.model->connect();
        parts.activation->finish();
        ConnectionParts::settle();
        parts.session().setStatus(vesk::platform::TunnelSession::connecting);
        parts.session().setStatus(vesk::platform::TunnelSession::connected);
        ConnectionParts::settle();
        ConnectionUI::Services services;
        services.statusItem = std::make_unique<vesk::platform::ScriptedStatusItem>();
        services.lightTray = [] { return false; };
        ui = std::make_unique<ConnectionUI>(*parts.model, nullptr, std::move(services));
    }
    ConnectionParts parts;
    std::unique_ptr<ConnectionUI> ui;  // goes first: it refers to the model
};

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// One opening's panel: a new source and a new panel item in the popover
// window (the engine and the compiled component are kept across openings).
void BM_BuildPanel(benchmark::State& state) {
    ConnectedTray tray;
    tray.ui->present(true);  // the first opening compiles the panel once
    for (auto _ : state) {
        tray.ui->present(true);
        benchmark::DoNotOptimize(tray.ui->panelItem());
        state.PauseTiming();
        flushDeletes();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildPanel)->Unit(benchmark::kMillisecond);

// One change of the model while the popover is open: the core's pick moves,
// the panel's source reads the model again and every binding of the panel
// on the source is evaluated again (they share its one change signal). The
// tray's paint and the window's frame come later from the event loop and
// are not counted.
void BM_ChangeOpenPanel(benchmark::State& state) {
    ConnectedTray tray;
    tray.ui->showFromMenuBar();
    QCoreApplication::processEvents();
    if (!tray.ui->panelItem()) state.SkipWithError("the panel did not open");
    const vesk::CoreObservation picks[] = {{{}, {{QStringLiteral("M"), QStringLiteral("de-1")}}},
                                           {{}, {{QStringLiteral("M"), QStringLiteral("fi-1")}}}};
    int changes = 0;
    QObject::connect(tray.parts.model.get(), &vesk::ConnectionModel::changed, [&] { ++changes; });
    std::size_t next = 0;
    for (auto _ : state) {
        tray.parts.model->take(picks[next]);
        next ^= 1;
    }
    if (changes != int(state.iterations())) state.SkipWithError("not one change per step");
    tray.ui->close();
    flushDeletes();
}
BENCHMARK(BM_ChangeOpenPanel)->Unit(benchmark::kMicrosecond);

// Counts the timer events delivered to anything but the benchmark's own
// stop timer.
class TimerCount : public QObject {
public:
    QObject* ignored = nullptr;
    int count = 0;
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Timer && receiver != ignored) ++count;
        return false;
    }
};

// Runs the event loop for 300 ms per iteration and gives the timer events
// delivered meanwhile.
int timerEvents(benchmark::State& state) {
    TimerCount timers;
    QTimer stop;
    stop.setSingleShot(true);
    timers.ignored = &stop;
    QCoreApplication::instance()->installEventFilter(&timers);
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&stop, &QTimer::timeout, &loop, &QEventLoop::quit);
        stop.start(300);
        loop.exec();
    }
    QCoreApplication::instance()->removeEventFilter(&timers);
    state.counters["timer_events"] = timers.count;
    return timers.count;
}

// The tray while the user does nothing: connected, the popover opened once
// and closed again.
void BM_IdleTray(benchmark::State& state) {
    ConnectedTray tray;
    tray.ui->showFromMenuBar();
    QCoreApplication::processEvents();
    tray.ui->close();
    flushDeletes();
    if (timerEvents(state) > 0) state.SkipWithError("an idle tray woke up for timers");
}
BENCHMARK(BM_IdleTray)->Iterations(5)->Unit(benchmark::kMillisecond);

// For comparison, and as proof that the count sees wake-ups: the same with
// the popover open (the running clock, the orb's animations).
void BM_OpenPopover(benchmark::State& state) {
    ConnectedTray tray;
    tray.ui->showFromMenuBar();
    timerEvents(state);
    tray.ui->close();
    flushDeletes();
}
BENCHMARK(BM_OpenPopover)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return vesk::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
