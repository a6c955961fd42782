// The tray popover: building a fresh connection panel for an opening (it
// must stay well under 50 ms), and the cost of an idle tray, counted as the
// timer events the event loop delivers while the popover is closed (there
// must be none: no clock, animation or poll keeps running for a hidden
// panel).
#include "../../tests/app/ConnectionParts.h"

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

// A model with the service's setup, connected through the scripted tunnel.
void connectUp(ConnectionParts& parts) {
    parts.addSetup();
    parts.model->connect();
    parts.activation->finish();
    ConnectionParts::settle();
    parts.session().setStatus(vesk::platform::TunnelSession::connecting);
    parts.session().setStatus(vesk::platform::TunnelSession::connected);
    ConnectionParts::settle();
}

std::unique_ptr<ConnectionUI> makeUI(ConnectionParts& parts) {
    ConnectionUI::Services services;
    services.statusItem = std::make_unique<vesk::platform::ScriptedStatusItem>();
    services.lightTray = [] { return false; };
    return std::make_unique<ConnectionUI>(*parts.model, nullptr, std::move(services));
}

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// One opening's panel: a new source and a new panel item in the popover
// window (the engine and the compiled component are kept across openings).
void BM_BuildPanel(benchmark::State& state) {
    ConnectionParts parts;
    parts.make();
    connectUp(parts);
    auto ui = makeUI(parts);
    ui->present(true);  // the first opening compiles the panel once
    for (auto _ : state) {
        ui->present(true);
        benchmark::DoNotOptimize(ui->panelItem());
        state.PauseTiming();
        flushDeletes();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildPanel)->Unit(benchmark::kMillisecond);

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
    ConnectionParts parts;
    parts.make();
    connectUp(parts);
    auto ui = makeUI(parts);
    ui->showFromMenuBar();
    QCoreApplication::processEvents();
    ui->close();
    flushDeletes();
    if (timerEvents(state) > 0) state.SkipWithError("an idle tray woke up for timers");
}
BENCHMARK(BM_IdleTray)->Iterations(5)->Unit(benchmark::kMillisecond);

// For comparison, and as proof that the count sees wake-ups: the same with
// the popover open (the running clock, the orb's animations).
void BM_OpenPopover(benchmark::State& state) {
    ConnectionParts parts;
    parts.make();
    connectUp(parts);
    auto ui = makeUI(parts);
    ui->showFromMenuBar();
    timerEvents(state);
    ui->close();
    flushDeletes();
}
BENCHMARK(BM_OpenPopover)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
