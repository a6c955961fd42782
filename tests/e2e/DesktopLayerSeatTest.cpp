// The popover on the layer-shell compositors besides sway, as a person meets
// them with a real seat: KWin 5.27 (which offers the layer shell at version
// 3) and phoc (wlroots, version 4), each on its X11 backend inside a private
// Xvfb, its keyboard and mouse the X server's test input, one screen of
// 1024x700 with another program's window on it. The tray's click is told
// with its place, as a tray tells it.
#include "ConnectionParts.h"
#include "DesktopServer.h"
#include "Elsewhere.h"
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
#include <QTest>

#include <cstdio>
#include <memory>

#include <signal.h>

// Last: Xlib's macros would clash with Qt's names.
#include "SeatHands.h"

#include <X11/keysym.h>

namespace {

using quelt::test::waitFor;
using vesk::ConnectionUI;
using vesk::e2e::drawn;
using vesk::e2e::Elsewhere;
using vesk::e2e::Hands;
using vesk::e2e::keep;
using vesk::e2e::server;

const QRect screenRect(0, 0, 1024, 700);
// The tray's click, at the bottom right as on most panels.
const QPoint trayClick(1010, 690);
const QColor otherColour(0x2a, 0x6f, 0x3b);

QString shotName(const char* what) {
    const char* desktop = server->desktop() == vesk::e2e::Desktop::kwin ? "kwin" : "phoc";
    return QStringLiteral("%1-%2").arg(QLatin1String(desktop), QLatin1String(what));
}

// Where the screen shows `colour` (the other window), as one rectangle.
QRect shownIn(const QImage& screen, QColor colour) {
    QRect found;
    for (int y = 0; y < screen.height(); y += 2)
        for (int x = 0; x < screen.width(); x += 2)
            if ((screen.pixel(x, y) & 0xffffff) == (colour.rgb() & 0xffffff))
                found = found.united(QRect(x, y, 1, 1));
    return found;
}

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
        other.resize(600, 400);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        ASSERT_TRUE(waitFor([&] { return !(otherPlace = visibleOther()).isEmpty(); }, 20000))
            << "the other window is not on the screen";
    }
    void TearDown() override {
        if (ui) ui->close();
        ui.reset();
    }

    QRect visibleOther() const { return shownIn(server->screen(), otherColour); }

    // A click into the other window's left part (clear of a popover at the
    // right), and the keyboard there: what is typed next reaches it.
    void focusOther() {
        hands.click(otherPlace.topLeft() + QPoint(40, 40));
        other.typed.clear();
        hands.type("k");
        ASSERT_TRUE(waitFor([&] { return other.typed.endsWith(QLatin1Char('k')); }, 10000))
            << "the other window has not the keyboard";
        other.typed.clear();
    }

    // The tray's click: the popover by the click, on the screen in the
    // corner nearest it, not the titled window.
    void open(const QImage& before) {
        status->click(trayClick);
        ASSERT_TRUE(waitFor([&] { return ui->isShown(); }, 10000)) << "no popover";
        QQuickWindow* window = ui->window();
        ASSERT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint))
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
        ASSERT_TRUE(inCorner) << "the popover is not in the click's corner: " << place.x() << ","
                              << place.y() << " " << place.width() << "x" << place.height();
    }

    vesk::test::ConnectionParts parts;
    std::unique_ptr<ConnectionUI> ui;
    vesk::platform::ScriptedStatusItem* status = nullptr;
    Hands hands{server->xDisplay()};
    Elsewhere other{QStringLiteral("Elsewhere"), otherColour};
    QRect otherPlace;
};

// The tray's click opens the popover by the click, frameless, in the corner
// nearest it; a second click closes it.
TEST_F(LayerSeat, TheTraysClickOpensThePopoverByTheClick) {
    const QImage before = server->screen();
    ASSERT_FALSE(before.isNull());
    open(before);
    if (HasFatalFailure()) return;
    status->click(trayClick);
    EXPECT_FALSE(ui->isShown());
    EXPECT_TRUE(waitFor([&] { return drawn(server->screen(), before).isEmpty(); }, 10000))
        << "the popover stays on the screen";
}

// A click into another window closes the popover (the compositor ends its
// grab), and what is typed next lands in that window, never in the popover;
// three times over, as a person opens it again and again.
TEST_F(LayerSeat, AClickIntoAnotherWindowClosesItAndTheKeysGoThere) {
    focusOther();
    if (HasFatalFailure()) return;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QImage before = server->screen();
        open(before);
        if (HasFatalFailure()) return;
        const QString link = ui->panel()->link();
        hands.click(otherPlace.topLeft() + QPoint(60, 60));
        EXPECT_TRUE(waitFor([&] { return !ui->isShown(); }, 10000)) << "still open";
        EXPECT_TRUE(waitFor([&] { return drawn(server->screen(), before).isEmpty(); }, 10000))
            << "the popover stays on the screen";
        hands.type("xyz");
        EXPECT_TRUE(waitFor([&] { return other.typed.contains(QLatin1String("xyz")); }, 10000))
            << "typed afterwards: «" << qPrintable(other.typed) << "»";
        EXPECT_EQ(ui->panel()->link(), link) << "the popover got the keys";
        other.typed.clear();
        keep(server->screen(), shotName("closed"));
    }
}

// The program as the user runs it, its popover opened by the tray's click
// (a tray of the test's own on a bus of its own), then stopped: a click into
// another window and the keys typed then reach that window while the
// program stands still; once it runs again its popover is gone.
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
    // The program's cinema may open at its start: the other window is
    // brought to the front by a click before the popover opens.
    const vesk::test::TrayWatcher::Item item = watcher.items().first();
    QImage before;
    ASSERT_TRUE(waitFor(
        [&] {
            otherPlace = visibleOther();
            if (otherPlace.width() < 200) return false;
            focusOther();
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

    signal(SIGSTOP);
    other.typed.clear();
    hands.click(otherPlace.topLeft() + QPoint(60, 60));
    hands.type("xyz");
    EXPECT_TRUE(waitFor([&] { return other.typed.contains(QLatin1String("xyz")); }, 10000))
        << "typed while the program is stopped: «" << qPrintable(other.typed) << "»";
    keep(server->screen(), shotName("stopped-elsewhere"));
    signal(SIGCONT);
    EXPECT_TRUE(waitFor([&] { return drawn(server->screen(), before).isEmpty(); }, 20000))
        << "the popover stayed open after the program went on";
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000));
}

}  // namespace
