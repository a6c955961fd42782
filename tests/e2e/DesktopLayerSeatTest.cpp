// The popover on the layer-shell compositors besides sway, as a person meets
// them with a real seat: KWin 5.27 (which offers the layer shell at version
// 3) and phoc (wlroots, version 4), each on its X11 backend inside a private
// Xvfb, its keyboard and mouse the X server's test input, one screen of
// 1024x700 with two windows of other programs on it. The tray's click is
// told with its place, as a tray tells it.
#include "ConnectionParts.h"
#include "DesktopServer.h"
#include "PrivateBus.h"
#include "ScriptedStatusItem.h"
#include "TrayWatcher.h"

#include "systray/LayerSurface.h"
#include "systray/SwayWindow.h"
#include "tray/ConnectionPanelSource.h"
#include "tray/ConnectionUI.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>
#include <utility>

#include <signal.h>

// Last: Xlib's macros would clash with Qt's names.
#include "SeatHands.h"

#include <X11/keysym.h>

namespace {

using quelt::test::waitFor;
using vesk::ConnectionUI;
using vesk::e2e::Desktop;
using vesk::e2e::drawn;
using vesk::e2e::Hands;
using vesk::e2e::keep;
using vesk::e2e::server;

const QRect screenRect(0, 0, 1024, 700);
// The tray's click, at the bottom right as on most panels.
const QPoint trayClick(1010, 690);

QString shotName(const char* what) {
    const char* desktop = server->desktop() == Desktop::kwin ? "kwin" : "phoc";
    return QStringLiteral("%1-%2").arg(QLatin1String(desktop), QLatin1String(what));
}

// Whether the screen shows nothing new in `area` since `before`.
bool unchangedIn(const QImage& screen, const QImage& before, QRect area) {
    return !screen.isNull() && drawn(screen.copy(area), before.copy(area)).isEmpty();
}

// A window of another program (a Wayland client of its own, as the windows
// a user clicks into are), of one colour; what is typed into it is read off
// its output. The compositor places it: it is found on the screen by its
// colour.
class OtherWindow {
public:
    OtherWindow(const char* title, QColor colour, QSize size)
        : title_(QString::fromLatin1(title)), colour_(colour), size_(size) {}
    ~OtherWindow() {
        process_.kill();
        process_.waitForFinished(10000);
    }

    bool start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(VESK_OTHER_PROGRAM),
                       {title_, colour_.name(), QString::number(size_.width()),
                        QString::number(size_.height())});
        if (!process_.waitForStarted(10000)) return false;
        // Its window is shown: what comes after is typed.
        const QByteArray shown("shown\n");
        if (!waitFor(
                [&] { return (said_ += process_.readAllStandardOutput()).size() >= shown.size(); },
                20000) ||
            !said_.startsWith(shown))
            return false;
        typed_ = QString::fromUtf8(said_.mid(shown.size()));
        return true;
    }
    // A point of `screen` in the middle of a patch that shows only this
    // window: a click there reaches it, whichever window is in front.
    bool find(const QImage& screen) {
        constexpr int half = 12;
        for (int y = half; y < screen.height() - half; y += 4)
            for (int x = half; x < screen.width() - half; x += 4)
                if (all(screen, QRect(x - half, y - half, 2 * half + 1, 2 * half + 1))) {
                    spot_ = QPoint(x, y);
                    return true;
                }
        return false;
    }
    QPoint spot() const { return spot_; }
    const QString& title() const { return title_; }

    // Everything typed into it since the last forget().
    QString typed() {
        typed_ += QString::fromUtf8(process_.readAllStandardOutput());
        return typed_;
    }
    void forget() {
        typed();
        typed_.clear();
    }

private:
    bool all(const QImage& screen, QRect patch) const {
        for (int y = patch.top(); y <= patch.bottom(); y += 3)
            for (int x = patch.left(); x <= patch.right(); x += 3)
                if ((screen.pixel(x, y) & 0xffffff) != (colour_.rgb() & 0xffffff)) return false;
        return true;
    }

    QString title_;
    QColor colour_;
    QSize size_;
    QProcess process_;
    QByteArray said_;
    QString typed_;
    QPoint spot_;
};

class LayerSeat : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
        ASSERT_TRUE(vesk::platform::LayerSurface::available())
            << "the compositor offers the layer shell at version "
            << vesk::platform::LayerSurface::version();
        ASSERT_FALSE(vesk::platform::SwayWindow::compositorIsSway());
        ASSERT_TRUE(hands.ok());
        parts.make();
        auto item = std::make_unique<vesk::platform::ScriptedStatusItem>();
        status = item.get();
        ConnectionUI::Services services;
        services.statusItem = std::move(item);
        services.quit = [] {};
        ui = std::make_unique<ConnectionUI>(*parts.model, nullptr, std::move(services));
        // Both are placed clear of a popover in the bottom right corner,
        // each partly off the other.
        ASSERT_TRUE(a.start() && b.start()) << "the other programs did not start";
        ASSERT_TRUE(waitFor(
            [&] {
                const QImage screen = server->screen();
                return a.find(screen) && b.find(screen);
            },
            20000))
            << "the other programs' windows are not on the screen";
    }
    void TearDown() override {
        if (ui) ui->close();
        ui.reset();
    }

    // A click into `window`, and the keyboard there: what is typed next
    // reaches it.
    void focus(OtherWindow& window) {
        hands.click(window.spot());
        window.forget();
        hands.type("k");
        ASSERT_TRUE(waitFor([&] { return window.typed().endsWith(QLatin1Char('k')); }, 10000))
            << qPrintable(window.title()) << " has not the keyboard";
        window.forget();
    }

    // The tray's click: the popover by the click, on the screen in the
    // corner nearest it, not the titled window. Where it stands.
    QRect open(const QImage& before) {
        status->click(trayClick);
        EXPECT_TRUE(waitFor([&] { return ui->isShown(); }, 10000)) << "no popover";
        QQuickWindow* window = ui->window();
        if (!window || !ui->isShown()) return {};
        EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint))
            << "the titled window, not the popover";
        QRect place;
        const bool inCorner = waitFor(
            [&] {
                place = drawn(server->screen(), before);
                return place.bottomRight() == screenRect.bottomRight() &&
                       place.width() >= window->width() - 1;
            },
            20000);
        keep(server->screen(), shotName("open"));
        EXPECT_TRUE(inCorner) << "the popover is not in the click's corner: " << place.x() << ","
                              << place.y() << " " << place.width() << "x" << place.height();
        // KWin gives it the keyboard once it is on the screen: keys typed
        // before still go to the window that had it.
        if (server->desktop() == Desktop::kwin) {
            EXPECT_TRUE(waitFor([&] { return window->isActive(); }, 10000))
                << "the popover has not the keyboard";
        }
        // Its lowest rows, clear of the other windows.
        return inCorner ? QRect(QPoint(screenRect.right() - window->width() + 1,
                                       screenRect.bottom() - 99),
                                screenRect.bottomRight())
                        : QRect();
    }

    vesk::test::ConnectionParts parts;
    std::unique_ptr<ConnectionUI> ui;
    vesk::platform::ScriptedStatusItem* status = nullptr;
    Hands hands{server->xDisplay()};
    OtherWindow a{"Elsewhere A", QColor(0x2a, 0x6f, 0x3b), QSize(340, 120)};
    OtherWindow b{"Elsewhere B", QColor(0x8a, 0x2b, 0x2b), QSize(120, 420)};
};

// The tray's click opens the popover by the click, frameless, in the corner
// nearest it; a second click closes it.
TEST_F(LayerSeat, TheTraysClickOpensThePopoverByTheClick) {
    const QImage before = server->screen();
    ASSERT_FALSE(before.isNull());
    const QRect corner = open(before);
    if (HasFailure()) return;
    status->click(trayClick);
    EXPECT_FALSE(ui->isShown());
    EXPECT_TRUE(waitFor([&] { return unchangedIn(server->screen(), before, corner); }, 10000))
        << "the popover stays on the screen";
}

// A click into another window than the one that had the keyboard closes the
// popover, and what is typed next lands in the window clicked, never in the
// popover nor in the window before; three times over, from one window to
// the other, as a person opens it again and again. What is typed while it
// is open goes to the popover's field on KWin; phoc gives a popup no
// keyboard, and leaves the keys where they were.
TEST_F(LayerSeat, AClickIntoAnotherWindowClosesItAndTheKeysGoThere) {
    focus(a);
    if (HasFatalFailure()) return;
    const bool popoverTakesKeys = server->desktop() == Desktop::kwin;
    OtherWindow* had = &a;
    OtherWindow* clicked = &b;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QImage before = server->screen();
        const QRect corner = open(before);
        if (HasFailure()) return;
        const QString link = ui->panel()->link();
        hands.type("p");
        if (popoverTakesKeys)
            EXPECT_TRUE(waitFor([&] { return ui->panel()->link() == link + u'p'; }, 10000))
                << "the popover's field: «" << qPrintable(ui->panel()->link()) << "»";
        else
            EXPECT_TRUE(waitFor([&] { return had->typed() == QLatin1String("p"); }, 10000))
                << "typed into " << qPrintable(had->title()) << ": «" << qPrintable(had->typed())
                << "»";
        const QString opened = ui->panel()->link();
        hands.click(clicked->spot());
        EXPECT_TRUE(waitFor([&] { return !ui->isShown(); }, 10000)) << "still open";
        EXPECT_TRUE(waitFor([&] { return unchangedIn(server->screen(), before, corner); }, 10000))
            << "the popover stays on the screen";
        hands.type("xyz");
        EXPECT_TRUE(waitFor([&] { return clicked->typed().contains(QLatin1String("xyz")); }, 10000))
            << "typed into " << qPrintable(clicked->title()) << " after the click: «"
            << qPrintable(clicked->typed()) << "»";
        EXPECT_FALSE(had->typed().contains(QLatin1Char('x'))) << qPrintable(had->title());
        EXPECT_EQ(ui->panel()->link(), opened) << "the popover got the keys";
        keep(server->screen(), shotName("closed"));
        a.forget();
        b.forget();
        std::swap(had, clicked);
    }
}

// Escape closes the popover: on KWin, where it has the keyboard, by its own
// hand; phoc ends the popup's grab on Escape itself. What is typed once it
// is gone goes to the window that had the keyboard before it opened.
TEST_F(LayerSeat, EscapeClosesItAndTheKeysGoBack) {
    focus(a);
    if (HasFatalFailure()) return;
    const QImage before = server->screen();
    const QRect corner = open(before);
    if (HasFailure()) return;
    const QString link = ui->panel()->link();
    hands.press(XK_Escape);
    EXPECT_TRUE(waitFor([&] { return !ui->isShown(); }, 10000)) << "still open";
    EXPECT_TRUE(waitFor([&] { return unchangedIn(server->screen(), before, corner); }, 10000))
        << "the popover stays on the screen";
    hands.type("xyz");
    EXPECT_TRUE(waitFor([&] { return a.typed().contains(QLatin1String("xyz")); }, 10000))
        << "typed after Escape: «" << qPrintable(a.typed()) << "»";
    EXPECT_EQ(ui->panel()->link(), link) << "the popover got the keys";
}

// The program as the user runs it, its popover opened by the tray's click
// (a tray of the test's own on a bus of its own), then stopped: a click into
// another window than the one that had the keyboard, and the keys typed
// then, reach that window while the program stands still; once it runs
// again its popover is gone.
TEST_F(LayerSeat, AStoppedProgramHoldsNoKey) {
    ui.reset();
    vesk::test::PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    vesk::test::TrayWatcher watcher;
    QDBusConnection tray = bus.connection(QStringLiteral("layer-tray"));
    ASSERT_TRUE(watcher.publish(tray));
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VESK_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const auto signal = [&](int which) { ::kill(pid_t(program.processId()), which); };
    ASSERT_TRUE(waitFor([&] { return !watcher.items().isEmpty(); }, 30000))
        << "the program's item did not come to the tray";
    // The program's own windows may open at its start: the other windows
    // are looked for again, and the first given the keyboard, before each
    // try.
    const vesk::test::TrayWatcher::Item item = watcher.items().first();
    QImage before;
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage screen = server->screen();
            if (!a.find(screen) || !b.find(screen)) return false;
            focus(a);
            before = server->screen();
            tray.call(QDBusMessage::createMethodCall(item.service, item.path,
                                                     QStringLiteral("org.kde.StatusNotifierItem"),
                                                     QStringLiteral("Activate"))
                          << trayClick.x() << trayClick.y(),
                      QDBus::Block, 10000);
            return waitFor(
                [&] {
                    const QRect place = drawn(server->screen(), before);
                    return place.bottomRight() == screenRect.bottomRight() && place.width() > 200;
                },
                10000);
        },
        60000))
        << "the program's popover did not open by the click";
    keep(server->screen(), shotName("stopped-open"));
    const QRect corner(screenRect.bottomRight() - QPoint(199, 99), screenRect.bottomRight());

    signal(SIGSTOP);
    a.forget();
    hands.click(b.spot());
    hands.type("xyz");
    EXPECT_TRUE(waitFor([&] { return b.typed().contains(QLatin1String("xyz")); }, 10000))
        << "typed into " << qPrintable(b.title()) << " while the program is stopped: «"
        << qPrintable(b.typed()) << "»";
    EXPECT_FALSE(a.typed().contains(QLatin1Char('x')));
    keep(server->screen(), shotName("stopped-elsewhere"));
    signal(SIGCONT);
    EXPECT_TRUE(waitFor([&] { return unchangedIn(server->screen(), before, corner); }, 20000))
        << "the popover stayed open after the program went on";
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000));
}

}  // namespace
