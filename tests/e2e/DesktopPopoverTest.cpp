// The tray's popover on the desktops a user meets, each started by the test:
// sway (a Wayland compositor with the layer shell, on its headless backend),
// weston's desktop shell (Wayland without the layer shell, on a private
// Xvfb) and a plain X display (Xvfb). The program's own platform choice
// picks the Qt platform; the tray's click, with the position the tray
// reports, opens the popover; where it landed is read off the screen the
// desktop shows. One run per desktop:
// `--desktop=sway|weston|x11|sway-seat|sway-seat-following|seatless|kwin|phoc` (sway-seat's and
// seatless's tests are DesktopSeatTest.cpp's and DesktopSeatlessTest.cpp's,
// KWin's and phoc's DesktopLayerSeatTest.cpp's).
//
// VESK_DESKTOP_SHOTS names a folder to keep the screens in.
#include "CategoryLog.h"
#include "ConnectionParts.h"
#include "DesktopServer.h"
#include "FakeSwaySocket.h"
#include "PrivateBus.h"
#include "QmlWarnings.h"
#include "ScreenPixels.h"
#include "ScriptedStatusItem.h"
#include "TrayPanel.h"
#include "VisualTree.h"

#include "DisplayGraphics.h"
#include "desktop/AppIdentity.h"
#include "shell/AppLaunch.h"
#include "systray/LayerSurface.h"
#include "systray/LinuxStatusItem.h"
#include "systray/SwayWindow.h"
#include "tray/ConnectionUI.h"
#include "tray/PopoverPlacement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QtQml/qqmlextensionplugin.h>

#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

namespace {

using quelt::test::waitFor;
using vesk::ConnectionUI;
using vesk::platform::ScriptedStatusItem;

using vesk::e2e::drawn;
using vesk::e2e::keep;
using vesk::e2e::server;

// Another program's window, of one colour.
class Cover final : public QRasterWindow {
public:
    static QColor colour() { return {0xc0, 0x20, 0x20}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), colour());
    }
};

class DesktopPopover : public ::testing::Test {
protected:
    void SetUp() override {
        parts.make();
        ASSERT_TRUE(parts.addSetup());
        auto item = std::make_unique<ScriptedStatusItem>();
        status = item.get();
        ConnectionUI::Services services;
        services.statusItem = std::move(item);
        services.quit = [] {};
        ui = std::make_unique<ConnectionUI>(*parts.model, nullptr, std::move(services));
    }
    void TearDown() override {
        if (ui) ui->close();
        ui.reset();
    }
    // The screen once the popover's frame is on it and stays the same.
    QImage settledScreen(const QImage& before) {
        QImage last;
        QRect lastPlace;
        QImage settled;
        waitFor(
            [&] {
                QImage now = server->screen();
                const QRect place = drawn(now, before);
                if (!place.isEmpty() && place == lastPlace) {
                    settled = now;
                    return true;
                }
                // The next look is a new read of the compositor's screen (a
                // grim run), after the event loop has had its turn.
                lastPlace = place;
                last = now;
                return false;
            },
            10000);
        return settled.isNull() ? last : settled;
    }

    vesk::test::ConnectionParts parts;
    std::unique_ptr<ConnectionUI> ui;
    ScriptedStatusItem* status = nullptr;
};

// With the layer shell, the compositor puts the popover against the corner
// nearest the tray's click, whatever the pointer does: each corner in turn,
// each opening read off the screen.
TEST_F(DesktopPopover, OnTheLayerShellThePopoverLandsInTheCornerOfTheClick) {
    ASSERT_EQ(qgetenv("QT_QPA_PLATFORM"), "wayland;xcb") << "the program's choice";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    ASSERT_TRUE(vesk::platform::LayerSurface::available()) << "sway offers the layer shell";
    const QRect screen(0, 0, 1366, 768);
    const QImage empty = server->screen();
    ASSERT_FALSE(empty.isNull()) << "grim read no screen";
    const struct {
        const char* name;
        QPoint click;
        Qt::Corner corner;
    } corners[] = {
        {"bottom-right", {1350, 760}, Qt::BottomRightCorner},
        {"top-left", {14, 8}, Qt::TopLeftCorner},
        {"top-right", {1352, 10}, Qt::TopRightCorner},
        {"bottom-left", {10, 758}, Qt::BottomLeftCorner},
    };
    // Where the compositor has the popover once it has placed it (sway
    // moves its window there after mapping it).
    const auto inCorner = [&](QRect place, Qt::Corner corner) {
        switch (corner) {
            case Qt::TopLeftCorner:
                return place.topLeft() == screen.topLeft();
            case Qt::TopRightCorner:
                return place.topRight() == screen.topRight();
            case Qt::BottomLeftCorner:
                return place.bottomLeft() == screen.bottomLeft();
            case Qt::BottomRightCorner:
                return place.bottomRight() == screen.bottomRight();
        }
        return false;
    };
    for (const auto& c : corners) {
        status->click(c.click);
        // sway is first told to work on the click's screen.
        ASSERT_TRUE(waitFor([&] { return ui->isShown(); }, 10000)) << c.name;
        ASSERT_TRUE(ui->window()->flags().testFlag(Qt::FramelessWindowHint)) << c.name;
        waitFor([&] { return inCorner(drawn(server->screen(), empty), c.corner); }, 10000);
        const QImage shown = settledScreen(empty);
        keep(shown, QStringLiteral("sway-%1").arg(QString::fromLatin1(c.name)));
        const QRect place = drawn(shown, empty);
        const QSize size = ui->window()->size();
        EXPECT_EQ(place.size(), size) << c.name;
        switch (c.corner) {
            case Qt::TopLeftCorner:
                EXPECT_EQ(place.topLeft(), screen.topLeft()) << c.name;
                break;
            case Qt::TopRightCorner:
                EXPECT_EQ(place.topRight(), screen.topRight()) << c.name;
                break;
            case Qt::BottomLeftCorner:
                EXPECT_EQ(place.bottomLeft(), screen.bottomLeft()) << c.name;
                break;
            case Qt::BottomRightCorner:
                EXPECT_EQ(place.bottomRight(), screen.bottomRight()) << c.name;
                break;
        }
        // A second click on the item closes it, and the screen is empty.
        status->click(c.click);
        ASSERT_FALSE(ui->isShown()) << c.name;
        EXPECT_TRUE(waitFor([&] { return drawn(server->screen(), empty).isEmpty(); }, 10000))
            << c.name << ": closed";
    }
    // Along an edge, away from its ends, the popover stands by the click.
    status->click(QPoint(700, 760));
    waitFor(
        [&] {
            const QRect shownAt = drawn(server->screen(), empty);
            return shownAt.bottom() == screen.bottom() && shownAt.left() <= 700;
        },
        10000);
    const QRect place = drawn(settledScreen(empty), empty);
    EXPECT_EQ(place.bottom(), screen.bottom());
    EXPECT_LE(place.left(), 700);
    EXPECT_GE(place.right(), 700);
    EXPECT_LT(place.left(), screen.right() - place.width()) << "not in the corner";
}

// sway's command socket answering badly (silent, garbage kept open, one
// byte every half second, a huge announced length, a 38 MB answer, rooms
// of numbers past int's ends): the tray's click still opens the popover,
// where sway puts it when the answer is not taken, with a line in the log;
// the item answers the bus all the while, and a second click closes it.
// What the program still waits on of a silent sway is one talk at most.
TEST_F(DesktopPopover, OnSwayABadCommandSocketLeavesThePopoverPlacedByDefault) {
    ASSERT_TRUE(vesk::platform::SwayWindow::compositorIsSway());
    using Manner = quelt::test::FakeSwaySocket::Manner;
    const QByteArray farRooms =
        R"([{"name":"1","visible":true,"focused":true,"output":"HEADLESS-1",)"
        R"("rect":{"x":-2147483648,"y":-2147483648,"width":4294967295,"height":1e300}},)"
        R"({"name":"2","visible":true,"focused":false,"output":"HEADLESS-2",)"
        R"("rect":{"x":2147483647,"y":2147483647,"width":2147483647,"height":2147483647}}])";
    const struct {
        const char* name;
        Manner manner;
        QByteArray payload;
        qsizetype size = 0;
        bool logged = true;
    } rows[] = {
        {"silent", Manner::silent, {}},
        {"garbage, kept open", Manner::garbage, {}},
        {"one byte every half second", Manner::drip, {}},
        {"a huge announced length", Manner::hugeLength, {}},
        {"a 38 MB answer", Manner::oversized, {}, 38 * 1000 * 1000},
        {"rooms past int's ends", Manner::answers, farRooms, 0, false},
    };
    // The tray, and the item on its bus as the program puts it there.
    vesk::test::PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    vesk::test::TrayPanel panel(bus.address, QStringLiteral("sway-socket-panel"));
    ASSERT_TRUE(panel.start());
    ui.reset();
    ConnectionUI::Services services;
    services.statusItem = std::make_unique<vesk::platform::LinuxStatusItem>(
        bus.connection(QStringLiteral("sway-socket-item")));
    services.quit = [] {};
    ui = std::make_unique<ConnectionUI>(*parts.model, nullptr, std::move(services));
    ASSERT_TRUE(waitFor([&] { return panel.items().size() == 1 && ui->hasTray(); }, 20000));
    const QString item = panel.items().first();
    const QByteArray realSocket = qgetenv("SWAYSOCK");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        quelt::test::FakeSwaySocket sway(row.manner, row.payload, row.size);
        ASSERT_FALSE(sway.path().isEmpty());
        qputenv("SWAYSOCK", sway.path().toLocal8Bit());
        quelt::test::CategoryLog log("app.quelt.mac.tray");
        // Another program asks the item for its title, on and on, while the
        // popover opens.
        std::atomic<bool> asking{true}, asked{false};
        std::atomic<int> answered{0}, unanswered{0};
        std::thread asker([&] {
            QDBusConnection looker =
                QDBusConnection::connectToBus(bus.address, QStringLiteral("sway-socket-looker"));
            while (asking) {
                const QDBusMessage reply = looker.call(
                    QDBusMessage::createMethodCall(
                        item, QStringLiteral("/StatusNotifierItem"),
                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
                        << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Title"),
                    QDBus::Block, 10000);
                ++(reply.type() == QDBusMessage::ReplyMessage ? answered : unanswered);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            QDBusConnection::disconnectFromBus(QStringLiteral("sway-socket-looker"));
            asked = true;
        });
        panel.click(QPoint(1350, 760), item);
        const bool shown =
            waitFor([&] { return ui->isShown() && ui->window()->isExposed(); }, 20000);
        // The item answers the call still under way while this thread turns.
        asking = false;
        waitFor([&] { return bool(asked); }, 20000);
        asker.join();
        EXPECT_TRUE(shown) << "the popover neither opened nor was refused";
        EXPECT_EQ(unanswered, 0) << "the item did not answer the bus";
        EXPECT_GT(answered, 0);
        if (row.logged) {
            EXPECT_EQ(log.lines.size(), 1) << qPrintable(log.lines.join(u'\n'));
        }
        // A second click closes it, and the talk with the socket has ended.
        panel.click(QPoint(1350, 760), item);
        EXPECT_TRUE(waitFor([&] { return !ui->isShown(); }, 10000));
        EXPECT_TRUE(waitFor([&] { return sway.openConnections() <= 1; }, 10000))
            << sway.openConnections() << " talks held";
    }
    qputenv("SWAYSOCK", realSocket);
}

// Without the layer shell (weston's desktop shell, GNOME), the panel is the
// program's titled window, as on a desktop without a tray: a Wayland client
// cannot place a frameless popover by the tray.
TEST_F(DesktopPopover, WithoutTheLayerShellThePanelIsATitledWindow) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    ASSERT_FALSE(vesk::platform::LayerSurface::available());
    const QImage before = server->screen();
    ASSERT_FALSE(before.isNull()) << "no weston output on the display";
    status->click(QPoint(1010, 690));
    ASSERT_TRUE(ui->isShown());
    QQuickWindow* window = ui->window();
    EXPECT_FALSE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(window->flags().testFlag(Qt::BypassWindowManagerHint));
    EXPECT_EQ(window->title(), QStringLiteral("Vesk"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Its title bar, drawn by Qt's decoration on a compositor that draws
    // none, above the panel.
    EXPECT_TRUE(waitFor([&] { return window->frameMargins().top() > 0; }, 30000)) << "no title bar";
    const QImage shown = settledScreen(before);
    keep(shown, QStringLiteral("weston-titled-window"));
    const QRect place = drawn(shown, before);
    EXPECT_GE(place.height(), window->height() + window->frameMargins().top())
        << "the window and its title bar on the screen";
    // The cinema page's button is the web helper's: the panel beside it is
    // the same titled window, without the footer.
    ui->close();
    ui->showBeside(QRect(40, 60, 32, 32));
    ASSERT_TRUE(ui->isShown());
    EXPECT_FALSE(ui->window()->flags().testFlag(Qt::FramelessWindowHint));
}

// On X the popover goes by the position the tray reports for its click,
// not by the pointer: a keyboard activation leaves the pointer anywhere.
TEST_F(DesktopPopover, OnXThePopoverGoesByTheClickNotThePointer) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QImage empty = server->screen();
    ASSERT_FALSE(empty.isNull()) << "the X screen cannot be read";
    QCursor::setPos(100, 100);
    const QPoint click(1200, 1010);
    status->click(click);
    ASSERT_TRUE(ui->isShown());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window()));
    quelt::test::ScreenPixels::detail::Display x(server->xDisplay());
    std::optional<QRect> place;
    ASSERT_TRUE(waitFor([&] {
        const auto window = x.find(QStringLiteral("Vesk"));
        place = window ? x.placeOf(*window) : std::nullopt;
        return place && place->bottom() < 1010;
    })) << "no window titled Vesk over the click";
    const QRect screen(0, 0, 1280, 1024);
    // Above the click (the tray is at the bottom), as wide as it is, against
    // the screen's right edge, which the click is near.
    EXPECT_EQ(place->bottom() + 1, click.y() - vesk::PopoverPlacement::gap);
    EXPECT_EQ(place->right(), screen.right());
    EXPECT_FALSE(place->contains(QPoint(100, 100))) << "not at the pointer";
    // And that is where the screen shows it.
    const QImage shown = settledScreen(empty);
    keep(shown, QStringLiteral("x11-popover"));
    EXPECT_EQ(drawn(shown, empty), *place);
}

// Once another window covers the titled panel, a click on the item brings
// it to the front: hiding it unseen would look like a click that did
// nothing. A click while it is in front closes it.
TEST_F(DesktopPopover, WithoutTheLayerShellABuriedPanelComesToTheFrontOnAClick) {
    const QImage before = server->screen();
    ASSERT_FALSE(before.isNull()) << "no weston output on the display";
    status->click(QPoint(1010, 690));
    ASSERT_TRUE(ui->isShown());
    ASSERT_TRUE(waitFor([&] { return ui->window()->isActive(); }))
        << "the panel has not the keyboard";
    // Another program's window over the whole screen.
    Cover other;
    other.resize(1024, 700);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QImage covered;
    ASSERT_TRUE(waitFor([&] {
        covered = server->screen();
        return quelt::test::ScreenPixels::share(covered, Cover::colour()) > 0.7;
    })) << "the other window does not cover the screen";
    keep(covered, QStringLiteral("weston-panel-covered"));
    ASSERT_TRUE(waitFor([&] { return !ui->window()->isActive(); }))
        << "the panel keeps the keyboard under the other window";
    status->click(QPoint(1010, 690));
    ASSERT_TRUE(ui->isShown()) << "hidden unseen";
    EXPECT_TRUE(waitFor([&] { return ui->window()->isActive(); }))
        << "the panel has not the keyboard";
    // The screen shows the panel over the other window.
    QImage shown;
    EXPECT_TRUE(waitFor([&] {
        shown = server->screen();
        const QRect place = drawn(shown, covered);
        return place.width() >= ui->window()->width() && place.height() >= ui->window()->height();
    })) << "the panel is not in front";
    keep(shown, QStringLiteral("weston-panel-in-front"));
    // In front, the next click closes it.
    status->click(QPoint(1010, 690));
    EXPECT_FALSE(ui->isShown());
}

// An opening of the owner's (the booster waiting for the connection's
// approval) stands by the item the tray last placed a click on, not at the
// pointer, which is on the booster's own button: whole on the screen and
// clear of the item, so that the item stays there to click; at 1x and 2x.
TEST_F(DesktopPopover, OnXTheOwnersOpeningStandsByTheItem) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    // Waiting for the approval, as the booster's game is: the panel with
    // its approval card.
    parts.model->connect();
    vesk::test::settle();
    parts.activation->askApproval();
    ASSERT_EQ(parts.model->phase(), vesk::ConnectionModel::PhaseKind::approving);
    // The tray at the top right, as on most desktops with a tray.
    const QPoint item(screen.right() - 40, screen.top() + 10);
    status->click(item);
    ASSERT_TRUE(ui->isShown());
    status->click(item);
    ASSERT_FALSE(ui->isShown());
    const QImage empty = server->screen();
    // The booster's button, far from the item.
    const QPoint button(screen.left() + 80, screen.center().y());
    QCursor::setPos(button);
    ui->showFromMenuBar();
    ASSERT_TRUE(ui->isShown());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window()));
    const QRect place = ui->placement();
    EXPECT_TRUE(screen.contains(place)) << "whole on the screen";
    EXPECT_FALSE(place.contains(button)) << "at the booster's button";
    EXPECT_EQ(place.top(), item.y() + 1 + vesk::PopoverPlacement::gap) << "under the item";
    EXPECT_EQ(place.right(), screen.right()) << "by the item, against the screen's edge";
    EXPECT_EQ(place.height(), int(std::ceil(ui->panelItem()->implicitHeight())))
        << "the panel whole, its approval card in it";
    const QQuickItem* card = quelt::test::findItem(ui->panelItem(), QStringLiteral("approvalCard"));
    EXPECT_TRUE(card && card->isVisible()) << "no approval card";
    // The screen shows it there, clear of the item's pixels.
    const QImage shown = settledScreen(empty);
    keep(shown, QStringLiteral("x11-owners-opening-%1x").arg(scale));
    const QRect onScreen = drawn(shown, empty);
    const QPoint itemPixel = (QPointF(item) * scale).toPoint();
    EXPECT_FALSE(onScreen.contains(itemPixel)) << "the item is covered";
    EXPECT_TRUE(QRect(QPoint(0, 0), shown.size()).contains(onScreen));
    EXPECT_GE(onScreen.width(), int(place.width() * scale) - 1);
    // A click on the item closes it.
    status->click(item);
    EXPECT_FALSE(ui->isShown());
}

}  // namespace

int main(int argc, char** argv) {
    using vesk::e2e::Desktop;
    ::testing::InitGoogleTest(&argc, argv);
    Desktop desktop = Desktop::x11;
    const struct {
        const char* argument;
        Desktop desktop;
        const char* tests;  // each run holds the tests of its own desktop
    } runs[] = {
        {"--desktop=sway", Desktop::sway,
         "DesktopPopover.OnTheLayerShell*:DesktopPopover.OnSwayABad*"},
        {"--desktop=weston", Desktop::weston, "DesktopPopover.WithoutTheLayerShell*"},
        {"--desktop=x11", Desktop::x11, "DesktopPopover.OnX*"},
        {"--desktop=x11-2x", Desktop::x11, "DesktopPopover.OnXTheOwnersOpening*"},
        {"--desktop=sway-seat", Desktop::swaySeat, "SeatPopover.*"},
        {"--desktop=sway-seat-following", Desktop::swaySeatFollowing, "SeatFollowing.*"},
        {"--desktop=seatless", Desktop::seatless, "Seatless.*"},
        {"--desktop=kwin", Desktop::kwin, "LayerSeat.*"},
        {"--desktop=phoc", Desktop::phoc, "LayerSeat.*"},
    };
    const char* tests = runs[2].tests;
    for (int i = 1; i < argc; ++i)
        for (const auto& run : runs)
            if (QByteArray(argv[i]) == run.argument) {
                desktop = run.desktop;
                tests = run.tests;
            }
    GTEST_FLAG_SET(filter, tests);
    // A screen of twice the density, as the user's setting tells Qt.
    const bool dense = std::strcmp(tests, runs[3].tests) == 0;
    if (dense) qputenv("QT_SCALE_FACTOR", "2");
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // sway's bar and the tray item meet on a bus of the run's own.
    std::unique_ptr<vesk::test::PrivateBus> bus;
    if (vesk::e2e::onSwaysSeat(desktop)) {
        bus = std::make_unique<vesk::test::PrivateBus>();
        if (bus->address.isEmpty()) {
            std::fprintf(stderr, "The private bus did not start\n");
            return 1;
        }
        vesk::e2e::trayBus = bus.get();
    }
    // sway's two screens side by side; X at twice the density as large as
    // such screens are.
    // KWin and phoc fill the X screen with their one output.
    const bool layerSeat = desktop == Desktop::kwin || desktop == Desktop::phoc;
    const QSize screen = vesk::e2e::onSwaysSeat(desktop) ? QSize(2048, 1024)
                         : dense                         ? QSize(2560, 1600)
                         : layerSeat                     ? QSize(1024, 700)
                                                         : QSize(1280, 1024);
    auto desktopServer = std::make_unique<vesk::e2e::DesktopServer>(desktop, screen);
    if (const QString failed = desktopServer->start(); !failed.isEmpty()) {
        // A missing compositor fails the run: the packages list names them.
        std::fprintf(stderr, "The desktop did not start: %s\n", qUtf8Printable(failed));
        return 1;
    }
    server = desktopServer.get();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    // Without a seat the program passes over the compositor, on X where X
    // answers: this run's answers nowhere.
    if (desktop == Desktop::seatless) qunsetenv("DISPLAY");
    // The program's own choice of platform.
    vesk::e2e::platformNote = vesk::platform::choosePlatform(arguments);
    int code = 0;
    {
        QApplication app(argc, argv);
        vesk::setUpApplication(app);
        QApplication::setQuitOnLastWindowClosed(false);
        vesk::chooseSceneGraph();
        quelt::test::QmlWarnings::install();
        quelt::test::QmlWarnings::failTestsOnWarnings();
        code = RUN_ALL_TESTS();
        if (code == 0 && quelt::test::QmlWarnings::warnedOutsideTests()) code = 1;
    }
    server = nullptr;
    desktopServer.reset();
    vesk::e2e::trayBus = nullptr;
    bus.reset();
    return code;
}
