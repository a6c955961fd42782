#include "LayerSurface.h"

// The protocol's C header names an argument "namespace".
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <wayland-client.h>

#include <algorithm>
#include <string_view>

namespace vesk::platform {

namespace {

// Keyboard focus on demand came with the fourth version.
constexpr uint32_t wantedVersion = 4;

// The compositor's layer shell, looked for once per process.
struct Shell {
    wl_display* display = nullptr;
    zwlr_layer_shell_v1* layers = nullptr;
    uint32_t version = 0;
};

void globalAdded(void* data, wl_registry* registry, uint32_t name, const char* interface,
                 uint32_t version) {
    auto* shell = static_cast<Shell*>(data);
    if (shell->layers || std::string_view(interface) != zwlr_layer_shell_v1_interface.name) return;
    shell->version = std::min(version, wantedVersion);
    shell->layers = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, shell->version));
}

void globalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener{globalAdded, globalRemoved};

QPlatformNativeInterface* native() {
    return QGuiApplication::platformNativeInterface();
}

const Shell& shell() {
    static Shell s;
    static const bool looked = [] {
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || !native())
            return false;
        s.display = static_cast<wl_display*>(native()->nativeResourceForIntegration("wl_display"));
        if (!s.display) return false;
        wl_registry* registry = wl_display_get_registry(s.display);
        wl_registry_add_listener(registry, &registryListener, &s);
        wl_display_roundtrip(s.display);
        // What is bound stays; later globals (screens plugged in) are Qt's.
        wl_registry_destroy(registry);
        // Qt makes a window that bypasses the window manager without any
        // role only while this is set; it reads it as it shows a window.
        if (s.layers) qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
        return true;
    }();
    Q_UNUSED(looked);
    return s;
}

uint32_t anchorOf(Qt::Edges edges) {
    uint32_t anchor = 0;
    if (edges & Qt::TopEdge) anchor |= ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP;
    if (edges & Qt::BottomEdge) anchor |= ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM;
    if (edges & Qt::LeftEdge) anchor |= ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT;
    if (edges & Qt::RightEdge) anchor |= ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
    return anchor;
}

}  // namespace

bool LayerSurface::available() {
    const Shell& s = shell();
    return s.layers && s.version >= wantedVersion;
}

QRect LayerSurface::Placement::on(QRect screen) const {
    const auto along = [](bool start, bool end, int from, int length, int size, int startMargin,
                          int endMargin) {
        if (start && !end) return from + startMargin;
        if (end && !start) return from + length - endMargin - size;
        return from + (length - size) / 2;
    };
    const int x = along(edges & Qt::LeftEdge, edges & Qt::RightEdge, screen.x(), screen.width(),
                        size.width(), margins.left(), margins.right());
    const int y = along(edges & Qt::TopEdge, edges & Qt::BottomEdge, screen.y(), screen.height(),
                        size.height(), margins.top(), margins.bottom());
    return {QPoint(x, y), size};
}

LayerSurface::LayerSurface(QWindow* window, QObject* parent) : QObject(parent), window_(window) {
    // The surface goes with the window's: hidden by anyone, it is released.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) release();
    });
}

LayerSurface::~LayerSurface() {
    release();
}

void LayerSurface::configured(void* data, zwlr_layer_surface_v1* surface, uint32_t serial,
                              uint32_t width, uint32_t height) {
    auto* self = static_cast<LayerSurface*>(data);
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    self->configured_ = true;
    // The compositor may give less room than asked (a smaller screen).
    if (self->window_ && width > 0 && height > 0) {
        const QSize given{int(width), int(height)};
        if (self->window_->size() != given) self->window_->resize(given);
    }
}

void LayerSurface::closedByCompositor(void* data, zwlr_layer_surface_v1*) {
    auto* self = static_cast<LayerSurface*>(data);
    // Told from inside the compositor's events: the owner acts afterwards.
    QMetaObject::invokeMethod(self, &LayerSurface::closed, Qt::QueuedConnection);
}

bool LayerSurface::show(QScreen* screen, const Placement& placement) {
    if (!window_ || !available()) return false;
    const Shell& s = shell();
    release();
    window_->setFlags(window_->flags() | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint);
    if (screen) window_->setScreen(screen);
    window_->resize(placement.size);
    window_->show();
    auto* wlSurface =
        static_cast<wl_surface*>(native()->nativeResourceForWindow("surface", window_));
    if (!wlSurface) {
        window_->hide();
        return false;
    }
    auto* output =
        screen ? static_cast<wl_output*>(native()->nativeResourceForScreen("output", screen))
               : nullptr;
    configured_ = false;
    surface_ = zwlr_layer_shell_v1_get_layer_surface(s.layers, wlSurface, output,
                                                     ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "vesk");
    static const zwlr_layer_surface_v1_listener listener{&LayerSurface::configured,
                                                         &LayerSurface::closedByCompositor};
    zwlr_layer_surface_v1_add_listener(surface_, &listener, this);
    setUp(placement);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        surface_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND);
    wl_surface_commit(wlSurface);
    // Nothing may be drawn into the surface before the compositor answers:
    // the window's first frame waits in the event loop until then.
    for (int i = 0; i < 3 && surface_ && !configured_; ++i)
        if (wl_display_roundtrip(s.display) < 0) break;
    if (!configured_) {
        hide();
        return false;
    }
    return true;
}

void LayerSurface::setUp(const Placement& placement) {
    zwlr_layer_surface_v1_set_size(surface_, uint32_t(std::max(1, placement.size.width())),
                                   uint32_t(std::max(1, placement.size.height())));
    zwlr_layer_surface_v1_set_anchor(surface_, anchorOf(placement.edges));
    const QMargins& m = placement.margins;
    zwlr_layer_surface_v1_set_margin(surface_, m.top(), m.right(), m.bottom(), m.left());
}

void LayerSurface::place(const Placement& placement) {
    if (!surface_ || !window_) return;
    setUp(placement);
    window_->resize(placement.size);
    // A new place with the same size brings no new frame to carry it.
    if (auto* wlSurface =
            static_cast<wl_surface*>(native()->nativeResourceForWindow("surface", window_)))
        wl_surface_commit(wlSurface);
}

void LayerSurface::hide() {
    release();
    if (window_) window_->hide();
}

void LayerSurface::settle() {
    const Shell& s = shell();
    if (s.display) wl_display_roundtrip(s.display);
}

void LayerSurface::release() {
    if (!surface_) return;
    zwlr_layer_surface_v1_destroy(surface_);
    surface_ = nullptr;
    configured_ = false;
}

}  // namespace vesk::platform
