#include "DisplayGraphics.h"

#include <QtGui/qguiapplication_platform.h>
#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>

#include <wayland-client.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace vesk::platform {

namespace {

// DRI3 and DRI2 are how Mesa reaches a GPU through an X server; NVIDIA's own
// driver speaks NV-GLX instead. A server with none of them leaves its
// clients to draw OpenGL in software.
bool xServerRendersDirectly(xcb_connection_t* connection) {
    constexpr std::array names{"DRI3", "DRI2", "NV-GLX"};
    std::array<xcb_query_extension_cookie_t, names.size()> cookies{};
    for (std::size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_query_extension(connection, std::strlen(names[i]), names[i]);
    bool direct = false;
    for (const xcb_query_extension_cookie_t& cookie : cookies) {
        const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
            xcb_query_extension_reply(connection, cookie, nullptr), &std::free);
        direct = direct || (reply && reply->present);
    }
    return direct;
}

bool xDisplayAnswers() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
}

// The globals looked for, and whether one of them was named.
struct Sought {
    std::initializer_list<const char*> names;
    bool named = false;
};

void globalNamed(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    auto* sought = static_cast<Sought*>(data);
    for (const char* name : sought->names)
        if (std::strcmp(interface, name) == 0) sought->named = true;
}

void globalGone(void*, wl_registry*, uint32_t) {}

// Whether the compositor announces one of `names` among its globals. A
// display that stops answering here is Qt's to judge: it counts as yes.
bool offersAny(wl_display* display, std::initializer_list<const char*> names) {
    static const wl_registry_listener listener{globalNamed, globalGone};
    Sought sought{names};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &sought);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    return sought.named || !answered;
}

// Whether the compositor takes buffers a GPU drew (linux-dmabuf, or Mesa's
// own wl_drm).
bool takesGpuBuffers(wl_display* display) {
    return offersAny(display, {"zwp_linux_dmabuf_v1", "wl_drm"});
}

}  // namespace

bool environmentSaysYes(const QByteArray& value) {
    const QByteArray word = value.trimmed().toLower();
    return word == "1" || word == "y" || word == "yes" || word == "true";
}

DisplayFacts displayFacts() {
    DisplayFacts facts;
    facts.platform = QGuiApplication::platformName();
    facts.rendererChosen = !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
                           !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
    facts.softwareOpenGL = environmentSaysYes(qgetenv("LIBGL_ALWAYS_SOFTWARE"));
    if (const auto* x11 =
            qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (xcb_connection_t* connection = x11->connection())
            facts.directRendering = xServerRendersDirectly(connection);
    if (facts.platform.startsWith(QLatin1String("wayland")))
        if (QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface())
            if (auto* display = static_cast<wl_display*>(
                    native->nativeResourceForIntegration(QByteArrayLiteral("wl_display"))))
                facts.gpuBuffers = takesGpuBuffers(display);
    return facts;
}

bool displayReachable(const QStringList& arguments) {
    if (arguments.contains(QLatin1String("-platform"))) return true;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb")) return true;
    return xDisplayAnswers();
}

QByteArray chosenPlatform(const QStringList& arguments, const QByteArray& userPlatform,
                          bool waylandAnswers) {
    if (arguments.contains(QLatin1String("-platform")) || !userPlatform.isEmpty()) return {};
    return waylandAnswers ? QByteArrayLiteral("wayland;xcb") : QByteArray();
}

SeatlessChoice seatlessPlatform(bool xAnswers) {
    const QString why =
        QStringLiteral("Vesk: у композитора Wayland нет клавиатуры и мыши (wl_seat)");
    if (xAnswers)
        return {QByteArrayLiteral("xcb"), why + QStringLiteral(", окна откроются через X.")};
    return {QByteArrayLiteral("offscreen"),
            why + QStringLiteral(", а дисплея X нет: Vesk работает без окон.")};
}

QString choosePlatform(const QStringList& arguments) {
    const QByteArray user = qgetenv("QT_QPA_PLATFORM");
    bool answers = false;
    bool seatless = false;
    // Qt's Wayland platform, named by the user, meets a seatless compositor
    // no better than chosen here: it ends the process at the first window
    // (Qt 6.4's text input looks for the seat the compositor lacks).
    const bool userWayland = user.split(';').value(0).trimmed().startsWith("wayland");
    if ((user.isEmpty() || userWayland) && !arguments.contains(QLatin1String("-platform"))) {
        // A socket handed down serves one connection only: Qt's own.
        if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) {
            answers = true;
        } else if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            if (wl_display* display = wl_display_connect(nullptr)) {
                answers = true;
                seatless = !offersAny(display, {wl_seat_interface.name});
                wl_display_disconnect(display);
            }
        }
    }
    if (seatless) {
        SeatlessChoice choice = seatlessPlatform(xDisplayAnswers());
        qputenv("QT_QPA_PLATFORM", choice.platform);
        if (userWayland)
            choice.why.replace(QStringLiteral("(wl_seat)"),
                               QStringLiteral("(wl_seat), с ним QT_QPA_PLATFORM=%1 упал бы")
                                   .arg(QString::fromLocal8Bit(user)));
        return choice.why;
    }
    const QByteArray chosen = chosenPlatform(arguments, user, answers);
    if (!chosen.isEmpty()) qputenv("QT_QPA_PLATFORM", chosen);
    return {};
}

bool drawsInSoftware(const DisplayFacts& facts) {
    if (facts.rendererChosen) return false;  // Qt follows the user's own choice
    if (facts.softwareOpenGL) return true;
    if (facts.platform.startsWith(QLatin1String("wayland"))) return !facts.gpuBuffers;
    return facts.platform == QLatin1String("xcb") && !facts.directRendering;
}

}  // namespace vesk::platform
