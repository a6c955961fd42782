#include "LayerSurface.h"

#include "WaylandShell.h"

// The protocol's C header names an argument "namespace".
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-shell-client-protocol.h"

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <wayland-client.h>

#include <algorithm>
#include <utility>

namespace vesk::platform {

namespace {

const WaylandShell& shell() {
    return WaylandShell::get();
}

QPlatformNativeInterface* native() {
    return WaylandShell::native();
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
    return shell().complete();
}

uint32_t LayerSurface::version() {
    return shell().layers ? shell().version : 0;
}

LayerSurface::Dismissal LayerSurface::dismissal() {
    return shell().plasma ? Dismissal::focus : Dismissal::grab;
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
    // The layer surface and popup go with the window: hidden by anyone,
    // they are released.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) release();
    });
}

LayerSurface::~LayerSurface() {
    release();
}

void LayerSurface::layerConfigured(void* data, zwlr_layer_surface_v1* surface, uint32_t serial,
                                   uint32_t width, uint32_t height) {
    auto* self = static_cast<LayerSurface*>(data);
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    if (!self->anchor_) {
        // The window's own surface: the compositor may give less room than
        // asked (a smaller screen).
        self->configured_ = true;
        if (self->window_ && width > 0 && height > 0) {
            const QSize given{int(width), int(height)};
            if (self->window_->size() != given) self->window_->resize(given);
        }
        return;
    }
    if (!self->anchored_ && self->pixel_) {
        wl_surface_attach(self->anchor_, self->pixel_, 0, 0);
        wl_surface_damage(self->anchor_, 0, 0, 1, 1);
    }
    wl_surface_commit(self->anchor_);
    self->anchored_ = true;
}

void LayerSurface::layerClosed(void* data, zwlr_layer_surface_v1*) {
    static_cast<LayerSurface*>(data)->tellClosed();
}

void LayerSurface::surfaceConfigured(void* data, xdg_surface* surface, uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<LayerSurface*>(data)->configured_ = true;
}

void LayerSurface::popupConfigured(void* data, xdg_popup*, int32_t, int32_t, int32_t width,
                                   int32_t height) {
    auto* self = static_cast<LayerSurface*>(data);
    // The compositor may give less room than asked (a smaller screen).
    if (self->window_ && width > 0 && height > 0) {
        const QSize given{width, height};
        if (self->window_->size() != given) self->window_->resize(given);
    }
}

void LayerSurface::popupDone(void* data, xdg_popup*) {
    static_cast<LayerSurface*>(data)->tellClosed();
}

void LayerSurface::popupRepositioned(void*, xdg_popup*, uint32_t) {}

void LayerSurface::tellClosed() {
    // Told from inside the compositor's events: the owner acts afterwards.
    QMetaObject::invokeMethod(this, &LayerSurface::closed, Qt::QueuedConnection);
}

bool LayerSurface::awaited(const bool& answered) const {
    const WaylandShell& s = shell();
    for (int i = 0; i < 3 && !answered; ++i)
        if (wl_display_roundtrip(s.display) < 0) return false;
    return answered;
}

bool LayerSurface::show(QScreen* screen, const Placement& placement) {
    if (!window_ || !available()) return false;
    release();
    window_->setFlags(window_->flags() | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint);
    if (screen) window_->setScreen(screen);
    window_->resize(placement.size);
    window_->show();
    auto* wlSurface =
        static_cast<wl_surface*>(native()->nativeResourceForWindow("surface", window_));
    auto* output =
        screen ? static_cast<wl_output*>(native()->nativeResourceForScreen("output", screen))
               : nullptr;
    size_ = placement.size;
    const bool shown =
        wlSurface && (dismissal() == Dismissal::focus ? showOnLayer(wlSurface, output, placement)
                                                      : showAsPopup(wlSurface, output, placement));
    if (!shown) hide();
    return shown;
}

bool LayerSurface::showOnLayer(wl_surface* surface, wl_output* output, const Placement& placement) {
    const WaylandShell& s = shell();
    configured_ = false;
    layer_ = zwlr_layer_shell_v1_get_layer_surface(s.layers, surface, output,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "vesk");
    static const zwlr_layer_surface_v1_listener listener{&LayerSurface::layerConfigured,
                                                         &LayerSurface::layerClosed};
    zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
    setUp(placement);
    // The keyboard when it opens, and whenever the user clicks into it;
    // KWin moves it to any window clicked, in either mode.
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_, s.version >= ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND_SINCE_VERSION
                    ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                    : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    wl_surface_commit(surface);
    // Nothing may be drawn into the surface before the compositor answers:
    // the window's first frame waits in the event loop until then.
    return awaited(configured_);
}

bool LayerSurface::showAsPopup(wl_surface* surface, wl_output* output, const Placement& placement) {
    const WaylandShell& s = shell();
    // The anchor: a clear pixel on the top layer at the popover's corner,
    // which takes neither clicks nor keys.
    anchored_ = configured_ = false;
    anchor_ = wl_compositor_create_surface(s.compositor);
    wl_region* nothing = wl_compositor_create_region(s.compositor);
    wl_surface_set_input_region(anchor_, nothing);
    wl_region_destroy(nothing);
    pixel_ = s.clearBuffer(1, 1);
    layer_ = zwlr_layer_shell_v1_get_layer_surface(s.layers, anchor_, output,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "vesk");
    static const zwlr_layer_surface_v1_listener listener{&LayerSurface::layerConfigured,
                                                         &LayerSurface::layerClosed};
    zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    setUp(placement);
    wl_surface_commit(anchor_);
    if (!pixel_ || !awaited(anchored_)) return false;
    // The window as the anchor's popup, with the grab that the compositor
    // ends on a click outside.
    surface_ = xdg_wm_base_get_xdg_surface(s.wm, surface);
    static const xdg_surface_listener surfaceListener{&LayerSurface::surfaceConfigured};
    xdg_surface_add_listener(surface_, &surfaceListener, this);
    xdg_positioner* where = positioner(placement);
    popup_ = xdg_surface_get_popup(surface_, nullptr, where);
    xdg_positioner_destroy(where);
    static const xdg_popup_listener popupListener{
        &LayerSurface::popupConfigured, &LayerSurface::popupDone, &LayerSurface::popupRepositioned};
    xdg_popup_add_listener(popup_, &popupListener, this);
    zwlr_layer_surface_v1_get_popup(layer_, popup_);
    // The click that opens the popover was the tray's, not this program's:
    // no serial of this program's input comes before it (the serial of
    // none, which these compositors take).
    xdg_popup_grab(popup_, s.seat, 0);
    wl_surface_commit(surface);
    return awaited(configured_);
}

xdg_positioner* LayerSurface::positioner(const Placement& placement) const {
    xdg_positioner* where = xdg_wm_base_create_positioner(shell().wm);
    xdg_positioner_set_size(where, std::max(1, placement.size.width()),
                            std::max(1, placement.size.height()));
    xdg_positioner_set_anchor_rect(where, 0, 0, 1, 1);
    // From the anchor's pixel into the screen: a popover against the right
    // edge ends at the pixel's right side, one against the left begins at
    // its left side.
    const bool right = placement.edges & Qt::RightEdge && !(placement.edges & Qt::LeftEdge);
    const bool bottom = placement.edges & Qt::BottomEdge && !(placement.edges & Qt::TopEdge);
    xdg_positioner_set_anchor(
        where,
        bottom ? (right ? XDG_POSITIONER_ANCHOR_BOTTOM_RIGHT : XDG_POSITIONER_ANCHOR_BOTTOM_LEFT)
               : (right ? XDG_POSITIONER_ANCHOR_TOP_RIGHT : XDG_POSITIONER_ANCHOR_TOP_LEFT));
    xdg_positioner_set_gravity(
        where, bottom ? (right ? XDG_POSITIONER_GRAVITY_TOP_LEFT : XDG_POSITIONER_GRAVITY_TOP_RIGHT)
                      : (right ? XDG_POSITIONER_GRAVITY_BOTTOM_LEFT
                               : XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT));
    xdg_positioner_set_constraint_adjustment(where,
                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
    return where;
}

void LayerSurface::setUp(const Placement& placement) {
    // The window on the layer, or the anchor where the popover's corner is
    // to be: against the same edges, at the same margins.
    if (anchor_)
        zwlr_layer_surface_v1_set_size(layer_, 1, 1);
    else
        zwlr_layer_surface_v1_set_size(layer_, uint32_t(std::max(1, placement.size.width())),
                                       uint32_t(std::max(1, placement.size.height())));
    zwlr_layer_surface_v1_set_anchor(layer_, anchorOf(placement.edges));
    const QMargins& m = placement.margins;
    zwlr_layer_surface_v1_set_margin(layer_, m.top(), m.right(), m.bottom(), m.left());
}

void LayerSurface::place(const Placement& placement) {
    if (!layer_ || !window_) return;
    setUp(placement);
    if (anchor_) wl_surface_commit(anchor_);
    if (placement.size != size_) {
        size_ = placement.size;
        window_->resize(placement.size);
        // Told to the compositor where it can be; elsewhere the next frame
        // carries the new size.
        if (popup_ && shell().wmVersion >= XDG_POPUP_REPOSITION_SINCE_VERSION) {
            xdg_positioner* where = positioner(placement);
            xdg_popup_reposition(popup_, where, ++reposition_);
            xdg_positioner_destroy(where);
        }
    }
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
    const WaylandShell& s = shell();
    if (s.display) wl_display_roundtrip(s.display);
}

void LayerSurface::release() {
    // The popup before its surface, both before the anchor it hangs from.
    if (popup_) xdg_popup_destroy(std::exchange(popup_, nullptr));
    if (surface_) xdg_surface_destroy(std::exchange(surface_, nullptr));
    if (layer_) zwlr_layer_surface_v1_destroy(std::exchange(layer_, nullptr));
    if (anchor_) wl_surface_destroy(std::exchange(anchor_, nullptr));
    if (pixel_) wl_buffer_destroy(std::exchange(pixel_, nullptr));
    anchored_ = configured_ = false;
}

}  // namespace vesk::platform
