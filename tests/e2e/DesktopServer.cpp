#include "DesktopServer.h"

#include "ScreenPixels.h"
#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace vesk::e2e {

namespace {

using quelt::test::waitFor;

// sway's configuration: one output of a laptop's size; for the seat's run a
// second, smaller one to its right, the test's windows floating on the
// first where the test puts them, and a light bar at the top of each whose
// tray the test's own bar program draws; the keyboard follows the pointer
// only on the run that asks for sway's default.
QByteArray swayConfig(Desktop desktop) {
    if (desktop == Desktop::sway) return quelt::test::headlessSwayConfig(QSize(1366, 768));
    QByteArray config =
        "output X11-1 resolution 1024x700 position 0 0\n"
        "output X11-2 resolution 800x600 position 1024 0\n"
        "workspace 1 output X11-1\n"
        "workspace 2 output X11-2\n"
        "xwayland disable\n"
        "default_floating_border none\n"
        "bar {\n  id vesk-bar\n  position top\n  swaybar_command true\n"
        "  tray_padding 4\n  colors {\n    background #f0f0f0\n"
        "    statusline #202020\n  }\n}\n";
    if (desktop == Desktop::swaySeat) config += "focus_follows_mouse no\n";
    for (const auto& [name, place] : {std::pair{"A", elsewhereA}, std::pair{"B", elsewhereB}})
        config += QStringLiteral(
                      "for_window [title=\"^Elsewhere %1$\"] move container to workspace 1, "
                      "floating enable, resize set %2 %3, move position %4 %5\n")
                      .arg(QLatin1String(name))
                      .arg(place.width())
                      .arg(place.height())
                      .arg(place.x())
                      .arg(place.y())
                      .toLatin1();
    return config;
}

}  // namespace

DesktopServer* server = nullptr;
test::PrivateBus* trayBus = nullptr;
QString platformNote;

QString DesktopServer::start(const QString& busAddress) {
    if (!runtime_.isValid() || !clientRuntime_.isValid()) return QStringLiteral("no temp folder");
    ::chmod(runtime_.path().toLocal8Bit().constData(), 0700);
    ::chmod(clientRuntime_.path().toLocal8Bit().constData(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_SOCKET"));
    env.remove(QStringLiteral("SWAYSOCK"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    env.insert(QStringLiteral("HOME"), runtime_.path());
    if (!busAddress.isEmpty()) env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("WAYLAND_SOCKET");
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("SWAYSOCK");
    qputenv("XDG_RUNTIME_DIR", clientRuntime_.path().toLocal8Bit());
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.setStandardOutputFile(QProcess::nullDevice());
    if (desktop_ == Desktop::sway || onSwaysSeat(desktop_)) {
        if (desktop_ == Desktop::sway) {
            quelt::test::useHeadlessSwayBackend(env);
        } else {
            if (display_.name.isEmpty()) return QStringLiteral("Xvfb did not start");
            // The X server's keyboard and mouse are sway's seat; two
            // screens, side by side on the X screen as in sway's layout.
            env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("x11"));
            env.insert(QStringLiteral("WLR_X11_OUTPUTS"), QStringLiteral("2"));
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_.name));
        }
        if (const QString failed = sway_.start(swayConfig(desktop_), env); !failed.isEmpty())
            return failed;
        socket_ = sway_.socket();
        swaySocket_ = sway_.ipcSocket();
        qputenv("WAYLAND_DISPLAY", socket_.toLocal8Bit());
        // As sway tells the programs it starts.
        qputenv("SWAYSOCK", swaySocket_.toLocal8Bit());
        if (onSwaysSeat(desktop_) && !placeSecondOutput())
            return QStringLiteral("sway's second output is not on the X screen");
        return {};
    }
    if (desktop_ == Desktop::kwin || desktop_ == Desktop::phoc) {
        if (display_.name.isEmpty()) return QStringLiteral("Xvfb did not start");
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_.name));
        return desktop_ == Desktop::kwin ? startKWin(env) : startPhoc(env);
    }
    if (desktop_ == Desktop::weston || desktop_ == Desktop::seatless) {
        QStringList arguments{QStringLiteral("--socket=vesk-weston"), QStringLiteral("--no-config"),
                              QStringLiteral("--idle-time=0")};
        if (desktop_ == Desktop::weston) {
            if (display_.name.isEmpty()) return QStringLiteral("Xvfb did not start");
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_.name));
            arguments << QStringLiteral("--backend=x11-backend.so")
                      << QStringLiteral("--use-pixman") << QStringLiteral("--width=1024")
                      << QStringLiteral("--height=700");
        } else {
            // No input devices: weston announces no seat at all.
            arguments << QStringLiteral("--backend=headless-backend.so");
        }
        server_.setProcessEnvironment(env);
        server_.start(QStringLiteral("weston"), arguments);
    } else {
        if (display_.name.isEmpty()) return QStringLiteral("Xvfb did not start");
        qputenv("DISPLAY", display_.name);
        return {};
    }
    if (!server_.waitForStarted(10000))
        return QStringLiteral("the compositor did not start: ") + server_.errorString();
    return waitForSocket();
}

// sway opens each output as an X window at the screen's corner: the second
// (800x600) goes where sway's layout has it, right of the first.
bool DesktopServer::placeSecondOutput() {
    namespace X = quelt::test::ScreenPixels::detail;
    const X::Display x(display_.name);
    if (!x.ok()) return false;
    return waitFor(
        [&] {
            const X::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(
                x.connection, xcb_query_tree(x.connection, x.screen->root), nullptr));
            if (!tree) return false;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                const X::Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
                    x.connection, xcb_get_geometry(x.connection, children[i]), nullptr));
                if (!geometry || geometry->width != 800 || geometry->height != 600) continue;
                if (geometry->x == 1024 && geometry->y == 0) return true;
                const uint32_t place[] = {1024, 0};
                xcb_configure_window(x.connection, children[i],
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
                xcb_flush(x.connection);
            }
            return false;
        },
        20000);
}

// KWin as Debian ships it, on its X11 backend: its program carries a file
// capability that a container may refuse to run (the kernel refuses to
// start it), so a plain copy of it runs, from the run's own folder. KWin
// loads its own Qt platform only into a program named kwin_wayland.
QString DesktopServer::startKWin(QProcessEnvironment env) {
    const QString copy = runtime_.filePath(QStringLiteral("kwin_wayland"));
    if (!QFile::copy(QStringLiteral("/usr/bin/kwin_wayland"), copy) ||
        !QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner))
        return QStringLiteral("KWin cannot be copied: is kwin-wayland installed?");
    // Its settings, and what it would ask of a session bus, are its own.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime_.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    server_.setProcessEnvironment(env);
    server_.start(
        copy, {QStringLiteral("--x11-display"), QString::fromLatin1(display_.name),
               QStringLiteral("--socket"), QStringLiteral("vesk-kwin"), QStringLiteral("--width"),
               QStringLiteral("1024"), QStringLiteral("--height"), QStringLiteral("700")});
    if (!server_.waitForStarted(10000))
        return QStringLiteral("KWin did not start: ") + server_.errorString();
    return waitForSocket(QStringLiteral("vesk-kwin"));
}

// phoc (wlroots) on its X11 backend, drawn in software; it names its socket
// itself. Its windows keep the size their programs ask for, as on a desktop
// (a phone's phoc fills the screen with each): its settings are a file of
// the run's own.
QString DesktopServer::startPhoc(QProcessEnvironment env) {
    const QString settings = runtime_.filePath(QStringLiteral("config/glib-2.0/settings"));
    QFile keyfile(settings + QStringLiteral("/keyfile"));
    if (!QDir().mkpath(settings) || !keyfile.open(QIODevice::WriteOnly))
        return QStringLiteral("no settings for phoc");
    keyfile.write("[sm/puri/phoc]\nauto-maximize=false\n");
    keyfile.close();
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("x11"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    env.insert(QStringLiteral("WLR_X11_OUTPUTS"), QStringLiteral("1"));
    QFile config(runtime_.filePath(QStringLiteral("phoc.ini")));
    if (!config.open(QIODevice::WriteOnly)) return QStringLiteral("no phoc.ini");
    config.write("[output:X11-1]\nmode = 1024x700\n");
    config.close();
    server_.setProcessEnvironment(env);
    server_.setWorkingDirectory(runtime_.path());
    server_.start(QStringLiteral("phoc"), {QStringLiteral("-C"), config.fileName()});
    if (!server_.waitForStarted(10000))
        return QStringLiteral("phoc did not start: ") + server_.errorString();
    return waitForSocket(QStringLiteral("wayland-0"));
}

QString DesktopServer::waitForSocket(const QString& name) {
    // The compositor is ready once its socket is there.
    const bool ready = waitFor(
        [&] {
            if (server_.state() != QProcess::Running) return true;
            if (QFileInfo::exists(runtime_.filePath(name))) socket_ = runtime_.filePath(name);
            return !socket_.isEmpty();
        },
        20000);
    if (!ready || socket_.isEmpty()) return QStringLiteral("the compositor made no socket");
    // An absolute path: this process keeps a runtime folder of its own.
    qputenv("WAYLAND_DISPLAY", socket_.toLocal8Bit());
    return {};
}

QString DesktopServer::startBar(const QString& busAddress) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), sway_.runtime());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    bar_.setProcessEnvironment(env);
    bar_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bar_.setStandardOutputFile(QProcess::nullDevice());
    bar_.start(QStringLiteral("swaybar"), {QStringLiteral("-b"), QStringLiteral("vesk-bar"),
                                           QStringLiteral("-s"), swaySocket_});
    if (!bar_.waitForStarted(10000)) return QStringLiteral("swaybar did not start");
    return {};
}

bool DesktopServer::sway(const QString& command) const {
    QProcess message;
    message.start(QStringLiteral("swaymsg"), {QStringLiteral("-s"), swaySocket_, command});
    return message.waitForFinished(10000) && message.exitCode() == 0;
}

DesktopServer::~DesktopServer() {
    for (QProcess* process : {&bar_, &server_}) {
        if (process->state() == QProcess::NotRunning) continue;
        process->terminate();
        if (!process->waitForFinished(5000)) process->kill();
        process->waitForFinished(5000);
    }
}

QImage DesktopServer::screen() const {
    if (desktop_ == Desktop::sway || onSwaysSeat(desktop_)) {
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
    if (desktop_ == Desktop::weston) {
        for (const QString& title : quelt::test::ScreenPixels::shownTitles(display_.name))
            if (title.startsWith(QLatin1String("Weston")))
                return quelt::test::ScreenPixels::grab(title, display_.name)
                    .convertToFormat(QImage::Format_RGB32);
        return {};
    }
    if (desktop_ == Desktop::seatless) return {};
    // The X display's whole screen.
    const quelt::test::ScreenPixels::detail::Display x(display_.name);
    if (!x.ok()) return {};
    const uint16_t width = x.screen->width_in_pixels, height = x.screen->height_in_pixels;
    const quelt::test::ScreenPixels::detail::Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(x.connection,
                            xcb_get_image(x.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, x.screen->root,
                                          0, 0, width, height, ~0u),
                            nullptr));
    if (!image || image->depth != 24 ||
        xcb_get_image_data_length(image.get()) != int(width) * height * 4)
        return {};
    return QImage(xcb_get_image_data(image.get()), width, height, width * 4, QImage::Format_RGB32)
        .copy();
}

void keep(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("VESK_DESKTOP_SHOTS");
    if (folder.isEmpty() || image.isNull()) return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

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

}  // namespace vesk::e2e
