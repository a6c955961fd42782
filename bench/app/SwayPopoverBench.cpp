// Openings of the tray's popover on sway, the Wayland desktop where users
// found them slow: the test's headless sway (tests/support/HeadlessSway.h),
// the popover a surface of the screen's top layer by the click, as on a
// user's bar. Each figure is the time from the tray's click to the popover's
// first frame: the first opening of the process (everything made then), the
// first of a new tray in the same process (before and after the tray loaded
// its panel's component in the quiet after the start), an opening soon after the last
// one, and one after the popover stayed closed for a while (the waits pass
// on virtual time), as a user comes back to the tray.
//
// Run alone: it starts sway itself (as nobody when run as root).
#include "../../tests/app/ConnectionParts.h"

#include "AppBenchMain.h"
#include "HeadlessSway.h"
#include "ScriptedStatusItem.h"
#include "base/VirtualTime.h"
#include "shell/AppLaunch.h"
#include "tray/ConnectionUI.h"

#include "systray/LayerSurface.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <cstdio>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

namespace {

using vesk::ConnectionUI;

// Where the user clicks: the tray at the right end of a bottom bar.
constexpr QPoint trayClick(1340, 758);

struct SwayTray {
    SwayTray() {
        parts.make();
        parts.addSetup();
        auto item = std::make_unique<vesk::platform::ScriptedStatusItem>();
        status = item.get();
        ConnectionUI::Services services;
        services.statusItem = std::move(item);
        services.quit = [] {};
        services.sleeper = time;
        ui = std::make_unique<ConnectionUI>(*parts.model, nullptr, std::move(services));
    }
    vesk::test::ConnectionParts parts;
    std::shared_ptr<quelt::VirtualTime> time = std::make_shared<quelt::VirtualTime>();
    vesk::platform::ScriptedStatusItem* status = nullptr;
    std::unique_ptr<ConnectionUI> ui;  // goes first: it refers to the model
};

// Runs the event loop for `ms` milliseconds, or until `window` shows a
// frame when one is given.
void runFor(int ms, QQuickWindow* window = nullptr) {
    QEventLoop loop;
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, &loop, &QEventLoop::quit);
    QMetaObject::Connection frame;
    if (window)
        frame = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit,
                                 Qt::QueuedConnection);
    stop.start(ms);
    loop.exec();
    QObject::disconnect(frame);
}

// The click on the tray item to the popover's first frame, in ms; negative
// when no frame came.
double openingMs(SwayTray& tray) {
    QElapsedTimer clock;
    clock.start();
    tray.status->click(trayClick);
    QQuickWindow* window = tray.ui->window();
    if (!window || !tray.ui->isShown()) return -1;
    std::atomic<double> firstMs = -1;
    const auto connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (firstMs < 0) firstMs = clock.nsecsElapsed() / 1e6;
        },
        Qt::DirectConnection);
    if (firstMs < 0) runFor(10000, window);
    // The queued quit may come before the render thread's store is seen.
    if (firstMs < 0) runFor(50);
    QObject::disconnect(connection);
    return firstMs;
}

void closeAndSettle(SwayTray& tray) {
    tray.ui->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    runFor(100);
}

bool onTheLayer(benchmark::State& state, SwayTray& tray) {
    if (!vesk::platform::LayerSurface::available()) {
        state.SkipWithError("sway offers no layer shell");
        return false;
    }
    if (tray.ui->window() && tray.ui->window()->flags().testFlag(Qt::FramelessWindowHint))
        return true;
    state.SkipWithError("the popover is not on the layer");
    return false;
}

// The first opening of a tray. The first iteration is the process's first
// opening (its figure is first_ms); the others each make a new tray.
// Argument 0: the click comes at once, before anything is made; 1: as a
// user meets it, after the tray loaded its panel's component in the quiet
// after the start (the panel and its window are made at the opening).
void BM_SwayFirstOpening(benchmark::State& state) {
    const bool prebuilt = state.range(0) == 1;
    double processFirst = -1;
    for (auto _ : state) {
        auto tray = std::make_unique<SwayTray>();
        runFor(200);
        if (prebuilt) {
            tray->time->advance(ConnectionUI::prebuildDelay);
            runFor(200);
        }
        const double ms = openingMs(*tray);
        if (ms < 0) {
            state.SkipWithError("no frame");
            break;
        }
        state.SetIterationTime(ms / 1000);
        if (processFirst < 0) processFirst = ms;
        if (!onTheLayer(state, *tray)) break;
        closeAndSettle(*tray);
        tray.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["first_ms"] = processFirst;
}
BENCHMARK(BM_SwayFirstOpening)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Later openings of one tray. Argument 0: each soon after the last closing;
// 1: each after the popover stayed closed for long (ConnectionUI's wait
// before it lets go of anything has passed).
void BM_SwayLaterOpening(benchmark::State& state) {
    const bool afterAWhile = state.range(0) == 1;
    SwayTray tray;
    if (openingMs(tray) < 0) {
        state.SkipWithError("no frame");
        return;
    }
    if (!onTheLayer(state, tray)) return;
    closeAndSettle(tray);
    for (auto _ : state) {
        if (afterAWhile) {
            tray.time->advance(ConnectionUI::releaseDelay * 10);
            runFor(100);
        }
        const double ms = openingMs(tray);
        if (ms < 0) {
            state.SkipWithError("no frame");
            break;
        }
        state.SetIterationTime(ms / 1000);
        closeAndSettle(tray);
    }
}
BENCHMARK(BM_SwayLaterOpening)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    quelt::test::HeadlessSway sway;
    if (const QString failed = sway.start(); !failed.isEmpty()) {
        std::fprintf(stderr, "sway did not start: %s\n", qUtf8Printable(failed));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "wayland");
    return vesk::bench::runBenchmarks<QGuiApplication>(argc, argv, vesk::chooseSceneGraph);
}
