// The tray popover: starting the kept connection panel afresh for an opening
// (it must stay well under one frame), one change of the connection model reaching
// the open panel, and the cost of an idle tray, counted as the timer events
// the event loop delivers while the popover is closed (there must be none:
// no clock, animation or poll keeps running for a hidden panel).
//
// With the last-game card: the time from the tray click to the first frame
// of the popover, for the first opening of the process and for later ones,
// and the process's CPU time while the open popover shows a picture that
// does not change (it must stay under 1 % of a core), or, connected, while
// the orb breathes in a few frames a second (under 10 %), with what one frame
// of the popover costs. Frames are real only on a display with a graphics
// stack: run under Xvfb with QT_QPA_PLATFORM=xcb (the offscreen platform
// draws nothing).
#include "../../tests/app/ConnectionParts.h"
#include "../../tests/app/ScriptedConnection.h"

#include "AppBenchMain.h"
#include "ScriptedProcesses.h"
#include "ScriptedStatusItem.h"
#include "base/VirtualTime.h"
#include "booster/BoosterModel.h"
#include "booster/DesktopGames.h"
#include "shell/AppLaunch.h"
#include "tray/ConnectionPanelSource.h"
#include "tray/ConnectionUI.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>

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
        quelt::test::settle();
        parts.session().setStatus(vesk::platform::TunnelSession::connecting);
        parts.session().setStatus(vesk::platform::TunnelSession::connected);
        quelt::test::settle();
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

// The same tray with a booster whose last game, found on this computer with
// its wide picture, was played once: the panel shows the last-game card.
struct TrayWithCard {
    explicit TrayWithCard(bool played = true) {
        parts.make();
        parts.addSetup();
        quelt::ServerProfile profile;
        quelt::ServerProfile::Game game;
        game.id = QStringLiteral("cs");
        game.name = QStringLiteral("Counter-Strike 2");
        profile.games = {game};
        conn.profile_ = profile;
        // A wide picture as big as the launchers keep.
        QImage hero(1920, 620, QImage::Format_RGB32);
        QPainter p(&hero);
        QLinearGradient g(0, 0, 1920, 620);
        g.setColorAt(0, QColor(200, 120, 40));
        g.setColorAt(1, QColor(30, 60, 140));
        p.fillRect(hero.rect(), g);
        p.end();
        const QString heroPath = dir.filePath(QStringLiteral("hero.jpg"));
        hero.save(heroPath);
        quelt::FoundGame found;
        found.id = game.id;
        found.source = QStringLiteral("steam");
        found.hero = heroPath;
        found.launch = quelt::FoundGame::Launch::url(QStringLiteral("steam://rungameid/730"));
        found.folders = {QStringLiteral("/g/cs/")};

        vesk::BoosterModel::Services s;
        auto time = std::make_shared<quelt::VirtualTime>();
        s.clock = time;
        s.sleeper = time;
        s.games = std::make_shared<vesk::DesktopGames>(
            std::make_shared<vesk::platform::ScriptedProcesses>());
        s.detect = [found](const QList<quelt::ServerProfile::Game>&) {
            return QList<quelt::FoundGame>{found};
        };
        s.background = [](std::function<void()> work) { work(); };
        s.cacheRoot = dir.filePath(QStringLiteral("cache"));
        s.runTimer = false;
        booster = std::make_unique<vesk::BoosterModel>(conn, std::move(s));
        booster->tick(true);
        quelt::test::settle();
        if (played) booster->play(game.id);
        quelt::test::settle();
    }
    // A new tray over the same models: its first opening is the first of
    // the process as the tray sees it (a new engine, window and panel).
    std::unique_ptr<ConnectionUI> makeUI() {
        ConnectionUI::Services services;
        services.statusItem = std::make_unique<vesk::platform::ScriptedStatusItem>();
        services.lightTray = [] { return false; };
        return std::make_unique<ConnectionUI>(*parts.model, booster.get(), std::move(services));
    }
    QTemporaryDir dir;
    ConnectionParts parts;
    vesk::test::ScriptedConnection conn;
    std::unique_ptr<vesk::BoosterModel> booster;
};

double cpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// Counts the frames a window puts on the screen (from the render thread)
// and notes when the first came.
struct FrameCount {
    explicit FrameCount(QQuickWindow* window, const QElapsedTimer* clock = nullptr) {
        if (!window) return;
        connection = QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this, clock] {
                if (frames++ == 0 && clock) firstMs = clock->nsecsElapsed() / 1e6;
            },
            Qt::DirectConnection);
    }
    ~FrameCount() { QObject::disconnect(connection); }
    std::atomic<int> frames = 0;
    std::atomic<double> firstMs = -1;
    QMetaObject::Connection connection;
};

// Runs the event loop for `ms` milliseconds, or until `window` shows a
// frame when one is given. The loop sleeps between events: the measure
// adds no work of its own.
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

// The tray click to the first frame of the open popover. Argument 0: the
// first opening of a tray (everything made then); 1: a later opening.
void BM_OpenCardPopover(benchmark::State& state) {
    const bool later = state.range(0) == 1;
    TrayWithCard tray;
    std::unique_ptr<ConnectionUI> ui;
    double first = -1;
    if (later) {
        ui = tray.makeUI();
        ui->statusClicked();
        runFor(300);
        ui->close();
        flushDeletes();
    }
    for (auto _ : state) {
        if (!later) {
            ui.reset();
            flushDeletes();
            ui = tray.makeUI();
            runFor(200);
        }
        QElapsedTimer clock;
        clock.start();
        ui->statusClicked();
        // The first opening makes the window; its frames come from the
        // event loop, after the click.
        FrameCount count(ui->window(), &clock);
        if (count.frames == 0) runFor(5000, ui->window());
        const double ms = count.firstMs;
        if (ms < 0) {
            state.SkipWithError("no frame: run under Xvfb with QT_QPA_PLATFORM=xcb");
            break;
        }
        state.SetIterationTime(ms / 1000);
        if (first < 0) first = ms;
        if (!ui->panelItem() || !ui->panel()->showsLastGame())
            state.SkipWithError("the panel shows no last-game card");
        ui->close();
        flushDeletes();
        runFor(50);
    }
    state.counters["first_ms"] = first;
}
BENCHMARK(BM_OpenCardPopover)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The open popover with the card while nothing changes: the process's CPU
// time over `range(0)` seconds of the event loop, as a share of one core,
// and the frames drawn meanwhile.
void BM_IdleCardPopover(benchmark::State& state) {
    const bool withCard = state.range(1) >= 1;
    TrayWithCard tray(withCard);
    // Connected, the orb's sun breathes: the picture changes on purpose.
    if (state.range(1) == 2) tray.parts.connectUp();
    std::unique_ptr<ConnectionUI> ui = tray.makeUI();
    ui->statusClicked();
    runFor(5000, ui->window());
    // The opening's own work (images, first frames) settles first.
    runFor(1000);
    const int seconds = int(state.range(0));
    double share = 0;
    int frames = 0;
    for (auto _ : state) {
        FrameCount count(ui->window());
        const double before = cpuSeconds();
        runFor(seconds * 1000);
        share = (cpuSeconds() - before) / seconds;
        frames = count.frames;
    }
    state.counters["cpu_percent_of_core"] = share * 100;
    state.counters["frames"] = frames;
    if (!ui->panel() || ui->panel()->showsLastGame() != withCard)
        state.SkipWithError("the card is not as asked");
    ui->close();
    flushDeletes();
}
// Arguments: seconds, and whether the card shows (1) or not (0, for
// comparison); 2: the card while connected, when the orb breathes (not at
// rest: the picture moves a few times a second, and the clock once).
BENCHMARK(BM_IdleCardPopover)
    ->Args({10, 1})
    ->Args({10, 0})
    ->Args({10, 2})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// What one frame of the open popover costs: the window is asked for a frame
// every 100 ms while nothing in it changes, over ten seconds, and the
// process's CPU time is divided among the frames drawn. Argument: 0 with the
// connection off, 1 connected (the orb breathing adds its own frames, each as
// dear as these).
void BM_PopoverFrame(benchmark::State& state) {
    TrayWithCard tray;
    if (state.range(0) == 1) tray.parts.connectUp();
    std::unique_ptr<ConnectionUI> ui = tray.makeUI();
    ui->statusClicked();
    runFor(5000, ui->window());
    runFor(1000);
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, ui->window(), [&] { ui->window()->update(); });
    double msPerFrame = 0;
    int frames = 0;
    for (auto _ : state) {
        FrameCount count(ui->window());
        const double before = cpuSeconds();
        ask.start(100);
        runFor(10000);
        ask.stop();
        frames = count.frames;
        msPerFrame = frames > 0 ? (cpuSeconds() - before) * 1000 / frames : 0;
    }
    state.counters["cpu_ms_per_frame"] = msPerFrame;
    state.counters["frames"] = frames;
    ui->close();
    flushDeletes();
}
BENCHMARK(BM_PopoverFrame)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// One opening's panel: the panel made once and kept in the popover window
// starts afresh (its own state emptied, the models read again).
void BM_BuildPanel(benchmark::State& state) {
    ConnectedTray tray;
    tray.ui->present(true);  // the first opening makes the panel once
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
    // What the first opening started (the making of the panel and its
    // window) ends before the count.
    runFor(500);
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

// The process's resident memory in MB.
double residentMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// The tray's memory around its first popover (run it alone, with
// --benchmark_filter, so that no other benchmark's leftovers count): before
// the opening, once the tray loaded its panel's component in the quiet after
// the start, with the popover open, and a minute after it closed.
void BM_PopoverMemory(benchmark::State& state) {
    TrayWithCard tray;
    std::unique_ptr<ConnectionUI> ui = tray.makeUI();
    runFor(500);
    double before = 0;
    double prebuilt = 0;
    double open = 0;
    double after = 0;
    for (auto _ : state) {
        before = residentMB();
        runFor(int(ConnectionUI::prebuildDelay * 1000) + 1000);
        prebuilt = residentMB();
        ui->statusClicked();
        runFor(5000, ui->window());
        runFor(1000);
        open = residentMB();
        ui->close();
        flushDeletes();
        runFor(61000);
        after = residentMB();
    }
    state.counters["rss_before_mb"] = before;
    state.counters["rss_prebuilt_mb"] = prebuilt;
    state.counters["rss_open_mb"] = open;
    state.counters["rss_minute_after_mb"] = after;
}
BENCHMARK(BM_PopoverMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return vesk::bench::runBenchmarks<QGuiApplication>(argc, argv, vesk::chooseSceneGraph);
}
