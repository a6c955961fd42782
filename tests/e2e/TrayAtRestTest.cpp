// The tray program as a user leaves it running: started at a desktop with a
// tray (an X display or a headless sway, a session bus and a tray host of
// the test's own, a fresh home), its panel's component loaded in the quiet
// after the start, then opened from the tray and closed again. What it
// holds at rest is its own memory: it must not carry a shader compiler
// (Qt's maps several megabytes) for effects whose shaders the build
// compiled, whether the popover was opened or not, drawn by the software
// renderer (the display's own choice on X) or by OpenGL (as a user asks for
// it on X, and on sway); and before the first opening no graphics driver
// (Mesa's maps its shader compiler, LLVM, with it: tens of megabytes) for
// a popover nobody opened. Nor may it print a QML or script warning.
#include "PrivateBus.h"
#include "PrivateDisplay.h"
#include "ProgramLog.h"
#include "QmlWarnings.h"
#include "ScreenPixels.h"
#include "SwayServer.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

using namespace Qt::StringLiterals;
using quelt::test::waitFor;
using quelt::test::ScreenPixels::detail::Display;
using quelt::test::ScreenPixels::detail::Reply;

QByteArray mapsOf(qint64 pid) {
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// The files of a graphics driver or a shader compiler among a process's
// mappings: Mesa's drivers (DRI, Gallium, Vulkan, and its EGL and GLX
// libraries, which load them) and LLVM, which they compile shaders with.
QStringList graphicsDriverIn(const QByteArray& maps) {
    QStringList found;
    for (const QByteArray& line : maps.split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0) continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash));
        const QString name = QFileInfo(path).fileName();
        const bool driver = path.contains(u"/dri/"_s) || name.contains(u"_dri."_s) ||
                            name.startsWith(u"libgallium"_s) || name.startsWith(u"libLLVM"_s) ||
                            name.startsWith(u"libvulkan_"_s) || name.startsWith(u"libEGL_mesa"_s) ||
                            name.startsWith(u"libGLX_mesa"_s) || name.startsWith(u"libglapi"_s);
        if (driver && !found.contains(path)) found.append(path);
    }
    return found;
}

// sway's tree, as its command socket `socket` gives it.
QJsonObject swayTree(const QString& socket) {
    QProcess sway;
    sway.start(u"swaymsg"_s, {u"-s"_s, socket, u"-t"_s, u"get_tree"_s, u"-r"_s});
    sway.waitForFinished(30000);
    return QJsonDocument::fromJson(sway.readAllStandardOutput()).object();
}

// Whether a node under `node` of sway's tree is a visible window of `pid`.
bool shownInTree(const QJsonObject& node, qint64 pid) {
    if (node.value(u"pid"_s).toInteger() == pid && node.value(u"visible"_s).toBool()) return true;
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
            if (shownInTree(child.toObject(), pid)) return true;
    return false;
}

// The pid that set the window's _NET_WM_PID, 0 without one.
qint64 ownerOf(const Display& x, xcb_window_t window) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x.connection,
        xcb_get_property(x.connection, 0, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return 0;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

// Whether a shown window of `pid` under `parent` is titled "Vesk" (the
// popover; the web helper's windows are another process's).
bool shownUnder(const Display& x, xcb_window_t parent, qint64 pid) {
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x.connection, xcb_query_tree(x.connection, parent), nullptr));
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            x.connection, xcb_get_window_attributes(x.connection, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        if (x.title(children[i]) == u"Vesk"_s && ownerOf(x, children[i]) == pid) return true;
        if (shownUnder(x, children[i], pid)) return true;
    }
    return false;
}

bool popoverShown(const QByteArray& display, qint64 pid) {
    const Display x(display);
    return x.ok() && shownUnder(x, x.screen->root, pid);
}

enum class Desktop { x11, sway };

struct Drawing {
    const char* name;
    Desktop desktop;
    const char* rhiBackend;  // what the user set QSG_RHI_BACKEND to; none
};

class TrayAtRest : public ::testing::TestWithParam<Drawing> {};

TEST_P(TrayAtRest, CarriesNoDriverAtRestNoShaderCompilerOpenedOrNotAndWarnsOfNothing) {
    const bool onSway = GetParam().desktop == Desktop::sway;
    quelt::test::PrivateDisplay display;
    quelt::test::SwayServer sway;
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    if (onSway) {
        QProcessEnvironment swayEnvironment = QProcessEnvironment::systemEnvironment();
        quelt::test::useHeadlessSwayBackend(swayEnvironment);
        const QString failed =
            sway.start(quelt::test::headlessSwayConfig(QSize(1366, 768)), swayEnvironment);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    } else {
        ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
    }
    vesk::test::PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name :
         {u"WAYLAND_DISPLAY"_s, u"SWAYSOCK"_s, u"QT_QPA_PLATFORM"_s, u"QT_QUICK_BACKEND"_s,
          u"QSG_RHI_BACKEND"_s, u"QT_SCALE_FACTOR"_s, u"QT_LOGGING_RULES"_s})
        environment.remove(name);
    if (onSway) {
        environment.remove(u"DISPLAY"_s);
        environment.insert(u"WAYLAND_DISPLAY"_s, sway.socket());
        environment.insert(u"SWAYSOCK"_s, sway.ipcSocket());
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    } else {
        environment.insert(u"DISPLAY"_s, QString::fromLatin1(display.name));
    }
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address);
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u".local/share"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u".cache"_s));
    environment.insert(u"XDG_STATE_HOME"_s, home.filePath(u".local/state"_s));

    QProcess tray;
    QProcessEnvironment trayEnvironment = environment;
    // The tray host needs the bus alone; on sway it draws nowhere.
    if (onSway) trayEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    tray.setProcessEnvironment(trayEnvironment);
    tray.setProcessChannelMode(QProcess::MergedChannels);
    tray.start(QStringLiteral(VESK_FAKE_TRAY), {});
    ASSERT_TRUE(tray.waitForStarted(30000));

    if (GetParam().rhiBackend)
        environment.insert(u"QSG_RHI_BACKEND"_s, QString::fromLatin1(GetParam().rhiBackend));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QObject::connect(&program, &QProcess::readyRead, [&] { output += program.readAll(); });
    QByteArray trayOutput;
    QObject::connect(&tray, &QProcess::readyRead, [&] { trayOutput += tray.readAll(); });
    // The host is on the bus before the program looks for a tray.
    ASSERT_TRUE(waitFor(
        [&] {
            return QDBusConnection::connectToBus(bus.address, u"tray-at-rest"_s)
                .interface()
                ->isServiceRegistered(u"org.kde.StatusNotifierWatcher"_s)
                .value();
        },
        30000))
        << "the tray host never came: " << trayOutput.constData();
    program.start(QStringLiteral(VESK_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    const qint64 pid = program.processId();
    const auto stop = qScopeGuard([&] {
        program.terminate();
        if (!program.waitForFinished(30000)) program.kill();
        tray.terminate();
        if (!tray.waitForFinished(10000)) tray.kill();
        QDBusConnection::disconnectFromBus(u"tray-at-rest"_s);
    });
    ASSERT_TRUE(waitFor([&] { return trayOutput.contains("vesk-fake-tray: item"); }, 60000))
        << "the item never went into the tray: " << output.constData();

    // The panel's component loaded in the quiet after the start: its QML
    // has loaded the plugin of Qt Quick's shapes, which the orb draws with.
    // It is loaded in one turn of the program's event loop, so once the item
    // answers a call again the loading is done.
    ASSERT_TRUE(waitFor([&] { return mapsOf(pid).contains("libqmlshapesplugin"); }, 120000))
        << "the panel was never loaded at rest: " << output.constData();
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address, u"tray-at-rest"_s);
    const QString item = u"org.kde.StatusNotifierItem-%1-1"_s.arg(pid);
    QDBusMessage ask = QDBusMessage::createMethodCall(
        item, u"/StatusNotifierItem"_s, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    ask << u"org.kde.StatusNotifierItem"_s << u"Id"_s;
    const QDBusMessage answer = connection.call(ask, QDBus::Block, 60000);
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    EXPECT_FALSE(mapsOf(pid).contains("libQt6ShaderTools")) << "at rest, never opened";
    EXPECT_EQ(graphicsDriverIn(mapsOf(pid)), QStringList()) << "at rest, never opened";
    const auto shown = [&] {
        return onSway ? shownInTree(swayTree(sway.ipcSocket()), pid)
                      : popoverShown(display.name, pid);
    };
    EXPECT_FALSE(shown());

    // The tray's click opens the popover; the next closes it.
    QDBusMessage click = QDBusMessage::createMethodCall(
        item, u"/StatusNotifierItem"_s, u"org.kde.StatusNotifierItem"_s, u"Activate"_s);
    // At the bottom right, where a bar's tray stands.
    if (onSway)
        click << 1300 << 760;
    else
        click << 1200 << 1010;
    ASSERT_TRUE(connection.send(click));
    ASSERT_TRUE(waitFor(shown, 60000)) << "the popover never opened: " << output.constData();
    EXPECT_FALSE(mapsOf(pid).contains("libQt6ShaderTools")) << "opened";
    ASSERT_TRUE(connection.send(click));
    ASSERT_TRUE(waitFor([&] { return !shown(); }, 60000)) << "the popover never closed";
    EXPECT_FALSE(mapsOf(pid).contains("libQt6ShaderTools")) << "closed again";
    EXPECT_EQ(program.state(), QProcess::Running) << output.constData();

    output += program.readAll();
    EXPECT_EQ(quelt::test::QmlWarnings::inOutput(output), QStringList()) << output.constData();
    // Its diagnostics, QML's warnings among them, go to its log.
    const QByteArray logged = quelt::test::programLog(home.filePath(u".local/state"_s));
    EXPECT_EQ(quelt::test::QmlWarnings::inOutput(logged), QStringList()) << logged.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Drawn, TrayAtRest,
    ::testing::Values(Drawing{"SoftwareAsTheDisplayChooses", Desktop::x11, nullptr},
                      Drawing{"OpenGLAsAUserAsksForIt", Desktop::x11, "opengl"},
                      Drawing{"OpenGLOnSway", Desktop::sway, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
