// The popover as a person meets it on sway with a real seat: sway on its X11
// backend inside a private Xvfb, its keyboard and mouse the X server's test
// input, two screens with sway's own bar at the top of each and the
// program's tray item in it, two other windows beside. The item is clicked
// on the second screen's bar; the windows and the empty desktop lie on the
// first.
#include "ConnectionParts.h"
#include "DesktopServer.h"
#include "Elsewhere.h"
#include "PrivateBus.h"
#include "QmlWarnings.h"

#include "systray/LayerSurface.h"
#include "systray/LinuxStatusItem.h"
#include "systray/SwayWindow.h"
#include "tray/ConnectionPanelSource.h"
#include "tray/ConnectionUI.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <signal.h>

// Last: Xlib's macros would clash with Qt's names.
#include "SeatHands.h"

#include <X11/keysym.h>

namespace {

using quelt::test::waitFor;
using vesk::ConnectionUI;
using vesk::e2e::Elsewhere;
using vesk::e2e::Hands;
using vesk::e2e::server;

// sway's bar and its tray, drawn by swaybar on the run's own bus.
class SeatPopover : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(vesk::e2e::trayBus);
        const QString failed = server->startBar(vesk::e2e::trayBus->address);
        ASSERT_TRUE(failed.isEmpty()) << qPrintable(failed);
    }

    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
        ASSERT_TRUE(vesk::platform::LayerSurface::available());
        ASSERT_FALSE(vesk::platform::SwayWindow::commandSocket().isEmpty());
        ASSERT_TRUE(vesk::platform::SwayWindow::compositorIsSway());
        ASSERT_TRUE(hands.ok());
        QDBusConnection bus = vesk::e2e::trayBus->connection(QStringLiteral("tray"));
        // The bar keeps the watcher of the tray items itself.
        ASSERT_TRUE(waitFor(
            [&] {
                return bus.interface()->isServiceRegistered(
                    QStringLiteral("org.kde.StatusNotifierWatcher"));
            },
            20000))
            << "swaybar keeps no tray";
        parts.make();
        ConnectionUI::Services services;
        services.statusItem = std::make_unique<vesk::platform::LinuxStatusItem>(bus);
        services.quit = [] {};
        ui = std::make_unique<ConnectionUI>(*parts.model, nullptr, std::move(services));
        QObject::connect(&ui->statusItem(), &vesk::platform::StatusItem::activated,
                         [this] { ++activations; });
        a.resize(vesk::e2e::elsewhereA.size());
        b.resize(vesk::e2e::elsewhereB.size());
        a.show();
        b.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
        const std::optional<QPoint> found = findIcon();
        ASSERT_TRUE(found) << "no item in the bar's tray";
        icon = *found;
    }
    void TearDown() override {
        if (ui) ui->close();
        ui.reset();
    }

    // The item in the bar: what differs from the bar's colour at its right
    // end (the workspaces are at its left), once the item's picture is in.
    std::optional<QPoint> findIcon() {
        std::optional<QPoint> at;
        waitFor(
            [&] {
                const QImage screen = server->screen();
                if (screen.isNull()) return false;
                const QRgb bar = screen.pixel(screen.width() / 2, 2);
                int height = 0;
                while (height < screen.height() && screen.pixel(screen.width() / 2, height) == bar)
                    ++height;
                QRect ink;
                bool missing = false;
                for (int y = 0; y < height; ++y)
                    for (int x = screen.width() - 60; x < screen.width(); ++x) {
                        const QRgb pixel = screen.pixel(x, y);
                        if (qGray(pixel) < qGray(bar) - 40) ink = ink.united(QRect(x, y, 1, 1));
                        // The bar's red sign of an item without a picture.
                        missing = missing || (qRed(pixel) > 200 && qGreen(pixel) < 80);
                    }
                if (ink.width() < 8 || missing) return false;
                vesk::e2e::keep(screen, QStringLiteral("sway-seat-bar"));
                at = ink.center();
                return true;
            },
            20000);
        return at;
    }

    // Where sway has put the window (a Wayland client does not know).
    QRect placeOf(const Elsewhere& window) const {
        QRect place;
        waitFor([&] { return !(place = lookUp(window)).isEmpty(); }, 10000);
        return place;
    }
    static QJsonObject tree() {
        QProcess sway;
        sway.start(QStringLiteral("swaymsg"),
                   {QStringLiteral("-s"), server->swaySocket(), QStringLiteral("-t"),
                    QStringLiteral("get_tree"), QStringLiteral("-r")});
        sway.waitForFinished(10000);
        return QJsonDocument::fromJson(sway.readAllStandardOutput()).object();
    }
    // The first node of sway's tree that `wanted` picks.
    static QJsonObject findNode(const QJsonObject& node,
                                const std::function<bool(const QJsonObject&)>& wanted) {
        if (wanted(node)) return node;
        for (const char* children : {"nodes", "floating_nodes"})
            for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
                if (QJsonObject found = findNode(child.toObject(), wanted); !found.isEmpty())
                    return found;
        return {};
    }
    QRect lookUp(const Elsewhere& window) const {
        const QJsonObject rect =
            findNode(tree(),
                     [&](const QJsonObject& node) {
                         return node.value(QStringLiteral("name")).toString() == window.title();
                     })
                .value(QStringLiteral("rect"))
                .toObject();
        return {rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                rect.value(QStringLiteral("width")).toInt(),
                rect.value(QStringLiteral("height")).toInt()};
    }
    // The name of what has sway's focus: a window's title, or the
    // workspace's name when no window has it.
    static QString focused() {
        return findNode(tree(),
                        [](const QJsonObject& node) {
                            return node.value(QStringLiteral("focused")).toBool();
                        })
            .value(QStringLiteral("name"))
            .toString();
    }

    // The popover in sway's tree (the test's own windows are named
    // otherwise).
    static bool isPopover(const QJsonObject& node) {
        return node.value(QStringLiteral("name")).toString() == QLatin1String("Vesk") &&
               node.value(QStringLiteral("pid")).toInteger() == QCoreApplication::applicationPid();
    }
    static QJsonObject popoverNode() { return findNode(tree(), isPopover); }
    static QRect rectOf(const QJsonObject& node) {
        const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
        return {rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                rect.value(QStringLiteral("width")).toInt(),
                rect.value(QStringLiteral("height")).toInt()};
    }
    enum class Seen { withKeyboard, byTheItem, anywhere };
    // The popover opened by a click on the item, with the keyboard. As the
    // person sees it: by the item, on the second screen (sway moves it
    // there once it has mapped it), or wherever sway put it (without its
    // socket); and the keyboard in its setup field. Or only as soon as the
    // program has the keyboard, before sway has put it anywhere.
    void open(Seen seen = Seen::byTheItem) {
        const int before = activations;
        hands.click(icon);
        ASSERT_TRUE(waitFor([&] { return activations > before && ui->isShown(); }, 20000))
            << "the click on the item opened no popover: " << activations - before
            << " activations, shown " << ui->isShown();
        ASSERT_TRUE(waitFor([&] { return ui->window()->isActive(); }, 10000))
            << "the popover has not the keyboard";
        if (seen == Seen::withKeyboard) return;
        ASSERT_TRUE(waitFor(
            [&] {
                const QJsonObject root = tree();
                const QJsonObject node = findNode(root, isPopover);
                if (!node.value(QStringLiteral("focused")).toBool()) return false;
                if (seen == Seen::anywhere) return true;
                const QJsonObject screen = findNode(root, [&](const QJsonObject& node) {
                    return node.value(QStringLiteral("type")).toString() ==
                               QLatin1String("output") &&
                           rectOf(node).contains(icon);
                });
                return !screen.isEmpty() && rectOf(screen).contains(rectOf(node));
            },
            10000))
            << "sway shows no popover by the item with the keyboard: "
            << QJsonDocument(popoverNode()).toJson().constData();
        hands.type("abc");
        ASSERT_TRUE(waitFor([&] { return ui->panel()->link() == QLatin1String("abc"); }, 10000))
            << "typed into the open popover: «" << qPrintable(ui->panel()->link()) << "»";
    }
    // A click into the window, and the keyboard there: what is typed next
    // reaches it.
    void focus(Elsewhere& window) {
        const QRect place = placeOf(window);
        ASSERT_FALSE(place.isEmpty()) << qPrintable(window.title()) << " is not in sway's tree";
        hands.click(place.center());
        hands.type("k");
        ASSERT_TRUE(waitFor([&] { return window.typed.endsWith(QLatin1Char('k')); }, 10000))
            << qPrintable(window.title()) << " has not the keyboard";
        window.typed.clear();
    }

    vesk::test::ConnectionParts parts;
    std::unique_ptr<ConnectionUI> ui;
    Hands hands{server->xDisplay()};
    Elsewhere a{QStringLiteral("Elsewhere A"), QColor(0x2a, 0x6f, 0x3b)};
    Elsewhere b{QStringLiteral("Elsewhere B"), QColor(0x8a, 0x2b, 0x2b)};
    QPoint icon;
    int activations = 0;
};

// Each way out of the popover a person takes: the popover goes, and what is
// typed next lands only in the window the person turned to (the one that
// had the keyboard before, for Escape and the item; none, for the desktop).
TEST_F(SeatPopover, EveryWayOutClosesThePopoverAndTheKeyboardFollowsTheClick) {
    enum class Way { escape, item, bar, desktop, window };
    const struct {
        const char* name;
        Way way;
        Elsewhere* gets;  // who gets the keys typed afterwards
    } rows[] = {
        {"Escape", Way::escape, &a},
        {"a second click on the item", Way::item, &a},
        {"a click on the bar's empty part", Way::bar, &a},
        {"a click on the empty desktop", Way::desktop, nullptr},
        {"a click into another window", Way::window, &b},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        a.typed.clear();
        b.typed.clear();
        focus(a);
        open();
        if (HasFatalFailure()) return;
        vesk::e2e::keep(server->screen(), QStringLiteral("sway-seat-open"));
        const int before = activations;
        const int entersA = a.enters;
        switch (row.way) {
            case Way::escape:
                hands.press(XK_Escape);
                break;
            case Way::item:
                hands.click(icon);
                break;
            case Way::bar:
                // The middle of the second screen's bar, the item's.
                hands.click(QPoint(1024 + 400, 3));
                break;
            case Way::desktop:
                hands.click(QPoint(150, 200));
                break;
            case Way::window:
                hands.click(placeOf(b).center());
                break;
        }
        ASSERT_TRUE(waitFor([&] { return !ui->isShown(); }, 10000)) << "still open";
        if (row.way == Way::item) {
            // The click closed the popover, on the bar's cover or through
            // the item, and did not open it again.
            QCoreApplication::processEvents();
            EXPECT_FALSE(ui->isShown()) << "opened again by the same click";
            EXPECT_LE(activations, before + 1);
        }
        // A person types on once the desktop has turned to what was
        // clicked (the workspace itself, for the empty desktop).
        const QString turnedTo = row.gets ? row.gets->title() : QStringLiteral("1");
        EXPECT_TRUE(waitFor([&] { return focused() == turnedTo; }, 10000))
            << "sway's focus: " << qPrintable(focused());
        hands.type("xyz");
        if (row.gets) {
            EXPECT_TRUE(
                waitFor([&] { return row.gets->typed.contains(QLatin1String("xyz")); }, 10000))
                << "typed afterwards: «" << qPrintable(row.gets->typed) << "»";
            // The keyboard went back to the other screen; the pointer stayed
            // by the item (sway would have moved it onto A).
            if (row.way == Way::escape) {
                EXPECT_EQ(a.enters, entersA) << "the pointer was thrown onto the other screen";
            }
        } else {
            // Keys arrive in order: once the next window has its own, the
            // earlier ones have gone wherever they went.
            hands.click(placeOf(b).center());
            hands.type("q");
            EXPECT_TRUE(waitFor([&] { return b.typed.contains(QLatin1Char('q')); }, 10000));
        }
        EXPECT_EQ(ui->panel()->link(), QStringLiteral("abc")) << "the popover got the keys";
        for (Elsewhere* window : {&a, &b}) {
            if (window == row.gets) continue;
            EXPECT_FALSE(window->typed.contains(QLatin1String("xyz")))
                << qPrintable(window->title());
        }
        vesk::e2e::keep(server->screen(), QStringLiteral("sway-seat-closed"));
    }
}

// sway as it is unless configured otherwise, the keyboard following the
// pointer.
class SeatFollowing : public SeatPopover {};

// A pointer that only passes over another window on its way leaves the
// popover open with the keyboard, a click there closes it and the keys go
// to that window; once the popover is closed, the keyboard follows the
// pointer again.
TEST_F(SeatFollowing, APointerPassingOverAWindowLeavesThePopoverOpen) {
    focus(a);
    open();
    if (HasFatalFailure()) return;
    const int entersB = b.enters;
    hands.move(placeOf(b).center());
    ASSERT_TRUE(waitFor([&] { return b.enters > entersB; }, 10000)) << "the pointer is not on B";
    hands.type("d");
    ASSERT_TRUE(waitFor([&] { return ui->panel()->link() == QLatin1String("abcd"); }, 10000))
        << "typed after passing over B: «" << qPrintable(ui->panel()->link()) << "», shown "
        << ui->isShown();
    EXPECT_TRUE(ui->isShown());
    EXPECT_TRUE(b.typed.isEmpty()) << qPrintable(b.typed);
    hands.click(placeOf(b).center());
    ASSERT_TRUE(waitFor([&] { return !ui->isShown(); }, 10000)) << "a click on B left it open";
    hands.type("xyz");
    EXPECT_TRUE(waitFor([&] { return b.typed.contains(QLatin1String("xyz")); }, 10000))
        << "typed afterwards: «" << qPrintable(b.typed) << "»";
    // The person moves the mouse on, from B onto A (again while sway is
    // not told yet: the popover closes as B gets the click).
    const QPoint onA = placeOf(a).center();
    const QPoint onB = placeOf(b).center();
    EXPECT_TRUE(waitFor(
        [&] {
            hands.move(onB);
            hands.move(onA);
            return focused() == a.title();
        },
        10000))
        << "the keyboard no longer follows the pointer: sway's focus " << qPrintable(focused());
}

// A window made fullscreen on the first screen, the popover opened from the
// second screen's bar: a click into the fullscreen window closes the
// popover, and what is typed next lands in that window, never in the
// popover.
TEST_F(SeatPopover, AClickIntoAFullscreenWindowOnTheOtherScreenClosesThePopover) {
    focus(a);
    ASSERT_TRUE(server->sway(QStringLiteral("[title=\"^Elsewhere B$\"] fullscreen enable")));
    ASSERT_TRUE(waitFor([&] { return b.width() == 1024; }, 10000)) << "B is not fullscreen";
    open();
    if (HasFatalFailure()) return;
    vesk::e2e::keep(server->screen(), QStringLiteral("sway-seat-fullscreen-open"));
    hands.click(QPoint(512, 350));
    EXPECT_TRUE(waitFor([&] { return !ui->isShown(); }, 10000)) << "still open";
    EXPECT_TRUE(waitFor([&] { return focused() == b.title(); }, 10000))
        << "sway's focus: " << qPrintable(focused());
    hands.type("xyz");
    EXPECT_TRUE(waitFor([&] { return b.typed.contains(QLatin1String("xyz")); }, 10000))
        << "typed afterwards: «" << qPrintable(b.typed) << "»";
    EXPECT_EQ(ui->panel()->link(), QStringLiteral("abc")) << "the popover got the keys";
    EXPECT_TRUE(server->sway(QStringLiteral("[title=\"^Elsewhere B$\"] fullscreen disable")));
    EXPECT_TRUE(waitFor([&] { return b.width() == vesk::e2e::elsewhereB.width(); }, 10000));
}

// With the popover open, a drag from the empty desktop that ends over a
// window gives that window no click (no press) at the drag's end; a turn of
// the wheel over a window reaches it or closes the popover, never neither.
TEST_F(SeatPopover, ADragMakesNoClickAndTheWheelIsNotLost) {
    focus(b);
    open();
    if (HasFatalFailure()) return;
    a.presses = 0;
    hands.drag(QPoint(150, 200), placeOf(a).center());
    EXPECT_TRUE(waitFor([&] { return !ui->isShown(); }, 10000))
        << "the popover outlived the press on the desktop";
    // Events reach the windows in order: once B has the click and the key
    // that come after the drag, the drag's own events are all in.
    focus(b);
    EXPECT_EQ(a.presses, 0) << "the drag's end became a click";

    open();
    if (HasFatalFailure()) return;
    b.wheels = 0;
    hands.wheel(placeOf(b).center());
    EXPECT_TRUE(waitFor([&] { return b.wheels > 0 || !ui->isShown(); }, 10000))
        << "the wheel neither reached the window nor closed the popover";
}

// A click into another window the moment the popover has the keyboard,
// while sway may still be putting it by the item: the popover closes, and
// the keyboard stays with the window clicked; what is typed next lands
// there, never in the popover.
TEST_F(SeatPopover, AClickRightAfterTheOpeningKeepsTheKeyboardWhereItWent) {
    focus(b);
    // sway maps the popover in the middle of the first screen before it
    // moves it: A lies clear of both places.
    const QPoint inA = placeOf(a).center();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        a.typed.clear();
        open(Seen::withKeyboard);
        if (HasFatalFailure()) return;
        hands.click(inA);
        EXPECT_TRUE(waitFor([&] { return !ui->isShown(); }, 10000)) << "still open";
        EXPECT_TRUE(waitFor([&] { return focused() == a.title(); }, 10000))
            << "sway's focus: " << qPrintable(focused());
        hands.type("xyz");
        EXPECT_TRUE(waitFor([&] { return a.typed.contains(QLatin1String("xyz")); }, 10000))
            << "typed afterwards: «" << qPrintable(a.typed) << "»";
        EXPECT_EQ(ui->panel()->link(), QString()) << "the popover got the keys";
        EXPECT_EQ(focused(), a.title());
        EXPECT_TRUE(popoverNode().isEmpty()) << "the popover is still in sway's tree";
    }
}

// A program started without sway's command socket (by a user service, or an
// autostart that does not pass SWAYSOCK on) finds sway's socket itself: the
// popover stands by the item, on the screen of the click; after a click
// into another window the keys land in the window clicked, never in the
// popover.
TEST_F(SeatPopover, WithoutSwaysSocketThePopoverStandsByTheItem) {
    const QByteArray socket = qgetenv("SWAYSOCK");
    qunsetenv("SWAYSOCK");
    focus(b);
    open(Seen::byTheItem);
    if (!HasFatalFailure()) {
        vesk::e2e::keep(server->screen(), QStringLiteral("sway-seat-no-swaysock-open"));
        hands.click(placeOf(a).center());
        EXPECT_TRUE(waitFor([&] { return !ui->isShown(); }, 10000)) << "still open";
        EXPECT_TRUE(waitFor([&] { return focused() == a.title(); }, 10000))
            << "sway's focus: " << qPrintable(focused());
        hands.type("xyz");
        EXPECT_TRUE(waitFor([&] { return a.typed.contains(QLatin1String("xyz")); }, 10000))
            << "typed afterwards: «" << qPrintable(a.typed) << "»";
        EXPECT_EQ(ui->panel()->link(), QStringLiteral("abc")) << "the popover got the keys";
    }
    qputenv("SWAYSOCK", socket);
}

// The program as the user runs it, its popover open, stopped (a stalled
// main thread): a click into another window reaches that window, and the
// keys typed then land there, while the program is still stopped. Once it
// runs again its popover closes, and nothing held is played afterwards.
TEST_F(SeatPopover, AStoppedProgramHoldsNobodysInput) {
    QDBusConnection bus = vesk::e2e::trayBus->connection(QStringLiteral("stopped-looker"));
    const auto items = [&] {
        const QDBusMessage reply =
            bus.call(QDBusMessage::createMethodCall(
                         QStringLiteral("org.kde.StatusNotifierWatcher"),
                         QStringLiteral("/StatusNotifierWatcher"),
                         QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
                         << QStringLiteral("org.kde.StatusNotifierWatcher")
                         << QStringLiteral("RegisteredStatusNotifierItems"),
                     QDBus::Block, 10000);
        return reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
    };
    // Only the program's item in the bar.
    ui.reset();
    ASSERT_TRUE(waitFor([&] { return items().isEmpty(); }, 10000));
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), vesk::e2e::trayBus->address);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    QByteArray said;
    QObject::connect(&program, &QProcess::readyReadStandardError, [&] {
        const QByteArray more = program.readAllStandardError();
        std::fputs(more.constData(), stderr);
        said += more;
    });
    program.start(QStringLiteral(VESK_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const auto stop = [&](int signal) { ::kill(pid_t(program.processId()), signal); };
    ASSERT_TRUE(waitFor([&] { return items().size() == 1; }, 30000)) << "no item of the program's";
    // The program opens the cinema at its start: its window shows (another
    // process's), or the web helper fails for good and the program closes
    // its windows, the popover too. The popover is opened after either.
    const auto cinemaSettled = [&] {
        if (said.contains(QStringLiteral("его окна закрыты").toUtf8())) return true;
        const qint64 own = QCoreApplication::applicationPid();
        const qint64 pid = program.processId();
        return !findNode(tree(), [&](const QJsonObject& node) {
                    const qint64 of = node.value(QStringLiteral("pid")).toInteger();
                    return of > 0 && of != own && of != pid;
                }).isEmpty();
    };
    ASSERT_TRUE(waitFor(cinemaSettled, 30000))
        << "the cinema neither opened nor was given up: " << said.constData();
    const std::optional<QPoint> item = findIcon();
    ASSERT_TRUE(item) << "the program's item is not in the bar";
    // The program's popover in sway's tree (its web helper's windows are
    // another process's).
    const auto popover = [&] {
        const qint64 pid = program.processId();
        return findNode(tree(), [pid](const QJsonObject& node) {
            return node.value(QStringLiteral("name")).toString() == QLatin1String("Vesk") &&
                   node.value(QStringLiteral("pid")).toInteger() == pid;
        });
    };
    const auto popoverShown = [&] { return !popover().isEmpty(); };
    focus(a);
    hands.click(*item);
    ASSERT_TRUE(waitFor([&] { return popover().value(QStringLiteral("focused")).toBool(); }, 30000))
        << "the program's popover did not open with the keyboard: " << qPrintable(focused());
    vesk::e2e::keep(server->screen(), QStringLiteral("sway-seat-stopped-open"));

    stop(SIGSTOP);
    b.presses = 0;
    hands.click(placeOf(b).center());
    EXPECT_TRUE(waitFor([&] { return b.presses > 0; }, 10000)) << "the click did not reach B";
    hands.type("xyz");
    EXPECT_TRUE(waitFor([&] { return b.typed.contains(QLatin1String("xyz")); }, 10000))
        << "typed while the program is stopped: «" << qPrintable(b.typed) << "»";
    EXPECT_TRUE(popoverShown()) << "the stopped program's window went";
    vesk::e2e::keep(server->screen(), QStringLiteral("sway-seat-stopped-elsewhere"));
    const int pressed = b.presses;
    stop(SIGCONT);

    EXPECT_TRUE(waitFor([&] { return !popoverShown(); }, 20000))
        << "the popover stayed open after the program went on";
    // Events reach the windows in order: once A has what comes next,
    // anything held would have been played before.
    focus(a);
    EXPECT_EQ(b.presses, pressed) << "a held click was played";
    EXPECT_EQ(b.typed, QStringLiteral("xyz"));
    EXPECT_EQ(focused(), a.title());
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000));
}

// sway's tree names the program's windows by the desktop entry, so docks
// and task lists match them to the launcher; the tray shows the item's
// title, the product's name.
TEST_F(SeatPopover, TheWindowsAndTheItemCarryTheProgramsNames) {
    QByteArray text;
    EXPECT_TRUE(waitFor([&] {
        QProcess tree;
        tree.start(QStringLiteral("swaymsg"),
                   {QStringLiteral("-s"), server->swaySocket(), QStringLiteral("-t"),
                    QStringLiteral("get_tree"), QStringLiteral("-r")});
        tree.waitForFinished(10000);
        text = tree.readAllStandardOutput();
        return text.count("\"Elsewhere ") >= 2;
    })) << "the windows are not in sway's tree";
    EXPECT_EQ(text.count("\"app_id\": \"app.quelt.mac\""), 2) << text.constData();
    // The item as the bar's watcher lists it, asked as another program.
    QDBusConnection bus = vesk::e2e::trayBus->connection(QStringLiteral("looker"));
    const QDBusMessage items =
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                QStringLiteral("/StatusNotifierWatcher"),
                                                QStringLiteral("org.freedesktop.DBus.Properties"),
                                                QStringLiteral("Get"))
                 << QStringLiteral("org.kde.StatusNotifierWatcher")
                 << QStringLiteral("RegisteredStatusNotifierItems"));
    ASSERT_EQ(items.type(), QDBusMessage::ReplyMessage) << qPrintable(items.errorMessage());
    const QStringList registered =
        items.arguments().value(0).value<QDBusVariant>().variant().toStringList();
    ASSERT_EQ(registered.size(), 1);
    const QString item = registered.first();
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    // Asked without blocking: the item answers from this very thread.
    const QDBusPendingCall asked =
        bus.asyncCall(QDBusMessage::createMethodCall(
                          item.left(slash), item.mid(slash),
                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
                      << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Title"));
    ASSERT_TRUE(waitFor([&] { return asked.isFinished(); }, 10000));
    const QDBusMessage title = asked.reply();
    ASSERT_EQ(title.type(), QDBusMessage::ReplyMessage) << qPrintable(title.errorMessage());
    EXPECT_EQ(title.arguments().value(0).value<QDBusVariant>().variant().toString(),
              QStringLiteral("Vesk"));
}

}  // namespace
