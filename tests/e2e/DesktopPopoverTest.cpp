// The tray's popover on the desktops a user meets, each started by the test:
// sway (a Wayland compositor with the layer shell, on its headless backend),
// weston's desktop shell (Wayland without the layer shell, on a private
// Xvfb) and a plain X display (Xvfb). The program's own platform choice
// picks the Qt platform; the tray's click, with the position the tray
// reports, opens the popover; where it landed is read off the screen the
// desktop shows. One run per desktop: `--desktop=sway|weston|x11`.
//
// VESK_DESKTOP_SHOTS names a folder to keep the screens in.
#include "ConnectionParts.h"
#include "PrivateDisplay.h"
#include "QmlWarnings.h"
#include "ScreenPixels.h"
#include "ScriptedStatusItem.h"

#include "DisplayGraphics.h"
#include "LayerSurface.h"
#include "desktop/AppIdentity.h"
#include "shell/AppLaunch.h"
#include "tray/ConnectionUI.h"
#include "tray/PopoverPlacement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QtQml/qqmlextensionplugin.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

namespace {

using quelt::test::waitFor;
using vesk::ConnectionUI;
using vesk::platform::ScriptedStatusItem;

enum class Desktop { sway, weston, x11 };

Desktop desktop = Desktop::x11;

// sway refuses to run as root: under root it runs as nobody, in a runtime
// folder of nobody's.
constexpr uid_t nobody = 65534;

// The compositor or display of the run, started before the application
// object; its address goes into this process's environment.
class DesktopServer {
public:
    // Empty when the desktop started; else why not.
    QString start() {
        if (!runtime_.isValid() || !clientRuntime_.isValid())
            return QStringLiteral("no temp folder");
        ::chmod(runtime_.path().toLocal8Bit().constData(), 0700);
        ::chmod(clientRuntime_.path().toLocal8Bit().constData(), 0700);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_SOCKET"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env.insert(QStringLiteral("HOME"), runtime_.path());
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("WAYLAND_SOCKET");
        qunsetenv("QT_QPA_PLATFORM");
        qputenv("XDG_RUNTIME_DIR", clientRuntime_.path().toLocal8Bit());
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.setStandardOutputFile(QProcess::nullDevice());
        if (desktop == Desktop::sway) {
            QFile config(runtime_.filePath(QStringLiteral("config")));
            if (!config.open(QIODevice::WriteOnly)) return QStringLiteral("no sway config");
            config.write("output HEADLESS-1 resolution 1366x768 position 0 0\nxwayland disable\n");
            config.close();
            env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
            env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
            env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
            QStringList command{QStringLiteral("sway"), QStringLiteral("-c"), config.fileName()};
            if (::getuid() == 0) {
                if (::chown(runtime_.path().toLocal8Bit().constData(), nobody, nobody) != 0 ||
                    ::chown(config.fileName().toLocal8Bit().constData(), nobody, nobody) != 0)
                    return QStringLiteral("cannot hand the runtime folder to nobody");
                command =
                    QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(nobody),
                                QStringLiteral("--regid=%1").arg(nobody),
                                QStringLiteral("--clear-groups")} +
                    command;
            }
            server_.setProcessEnvironment(env);
            server_.start(command.takeFirst(), command);
        } else if (desktop == Desktop::weston) {
            if (display_.name.isEmpty()) return QStringLiteral("Xvfb did not start");
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_.name));
            server_.setProcessEnvironment(env);
            server_.start(QStringLiteral("weston"),
                          {QStringLiteral("--backend=x11-backend.so"),
                           QStringLiteral("--use-pixman"), QStringLiteral("--width=1024"),
                           QStringLiteral("--height=700"), QStringLiteral("--socket=vesk-weston"),
                           QStringLiteral("--no-config"), QStringLiteral("--idle-time=0")});
        } else {
            if (display_.name.isEmpty()) return QStringLiteral("Xvfb did not start");
            qputenv("DISPLAY", display_.name);
            return {};
        }
        if (!server_.waitForStarted(10000))
            return QStringLiteral("the compositor did not start: ") + server_.errorString();
        // The compositor is ready once its socket is there.
        const bool ready = waitFor(
            [&] {
                if (server_.state() != QProcess::Running) return true;
                for (const QString& name : QDir(runtime_.path()).entryList(QDir::System))
                    if (name.startsWith(QLatin1String("wayland-")) ||
                        name == QLatin1String("vesk-weston"))
                        if (!name.endsWith(QLatin1String(".lock"))) {
                            socket_ = runtime_.filePath(name);
                            return true;
                        }
                return false;
            },
            20000);
        if (!ready || socket_.isEmpty()) return QStringLiteral("the compositor made no socket");
        // An absolute path: this process keeps a runtime folder of its own.
        qputenv("WAYLAND_DISPLAY", socket_.toLocal8Bit());
        return {};
    }

    ~DesktopServer() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished(5000);
    }

    // The whole screen as the compositor shows it: grim under sway; the
    // X window weston draws its output into.
    QImage screen() const {
        if (desktop == Desktop::sway) {
            QProcess grim;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
            grim.setProcessEnvironment(env);
            // PPM: nothing to compress, read at once.
            grim.start(QStringLiteral("grim"),
                       {QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
            if (!grim.waitForFinished(10000)) return {};
            return QImage::fromData(grim.readAllStandardOutput(), "PPM")
                .convertToFormat(QImage::Format_RGB32);
        }
        if (desktop == Desktop::weston) {
            for (const QString& title : quelt::test::ScreenPixels::shownTitles(display_.name))
                if (title.startsWith(QLatin1String("Weston")))
                    return quelt::test::ScreenPixels::grab(title, display_.name)
                        .convertToFormat(QImage::Format_RGB32);
            return {};
        }
        // The X display's whole screen.
        const quelt::test::ScreenPixels::detail::Display x(display_.name);
        if (!x.ok()) return {};
        const uint16_t width = x.screen->width_in_pixels, height = x.screen->height_in_pixels;
        const quelt::test::ScreenPixels::detail::Reply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(x.connection,
                                xcb_get_image(x.connection, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                              x.screen->root, 0, 0, width, height, ~0u),
                                nullptr));
        if (!image || image->depth != 24 ||
            xcb_get_image_data_length(image.get()) != int(width) * height * 4)
            return {};
        return QImage(xcb_get_image_data(image.get()), width, height, width * 4,
                      QImage::Format_RGB32)
            .copy();
    }

    const QByteArray& xDisplay() const { return display_.name; }

private:
    QTemporaryDir runtime_;
    QTemporaryDir clientRuntime_;
    // weston's output window and the X desktop's screen.
    quelt::test::PrivateDisplay display_;
    QProcess server_;
    QString socket_;
};

DesktopServer* server = nullptr;

void keep(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("VESK_DESKTOP_SHOTS");
    if (folder.isEmpty() || image.isNull()) return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The rectangle of the pixels that differ from what the screen showed
// `before`: the popover, where nothing else changes.
QRect drawn(const QImage& image, const QImage& before) {
    if (image.isNull() || image.size() != before.size()) return {};
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xffffff) == (was[x] & 0xffffff)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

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
                lastPlace = place;
                last = now;
                QTest::qWait(50);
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
    for (const auto& c : corners) {
        status->click(c.click);
        ASSERT_TRUE(ui->isShown()) << c.name;
        ASSERT_TRUE(ui->window()->flags().testFlag(Qt::FramelessWindowHint)) << c.name;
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
    const QRect place = drawn(settledScreen(empty), empty);
    EXPECT_EQ(place.bottom(), screen.bottom());
    EXPECT_LE(place.left(), 700);
    EXPECT_GE(place.right(), 700);
    EXPECT_LT(place.left(), screen.right() - place.width()) << "not in the corner";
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
    EXPECT_TRUE(waitFor([&] { return window->frameMargins().top() > 0; }, 5000)) << "no title bar";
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

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--desktop=sway") desktop = Desktop::sway;
        if (argument == "--desktop=weston") desktop = Desktop::weston;
        if (argument == "--desktop=x11") desktop = Desktop::x11;
    }
    // Each run holds the tests of its own desktop.
    const char* ownTests[] = {"DesktopPopover.OnTheLayerShell*",
                              "DesktopPopover.WithoutTheLayerShell*", "DesktopPopover.OnX*"};
    GTEST_FLAG_SET(filter, ownTests[int(desktop)]);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    auto desktopServer = std::make_unique<DesktopServer>();
    if (const QString failed = desktopServer->start(); !failed.isEmpty()) {
        // A missing compositor fails the run: the packages list names them.
        std::fprintf(stderr, "The desktop did not start: %s\n", qUtf8Printable(failed));
        return 1;
    }
    server = desktopServer.get();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    // The program's own choice of platform.
    vesk::platform::choosePlatform(arguments);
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
    return code;
}
