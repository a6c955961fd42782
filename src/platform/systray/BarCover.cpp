/*
 * Lays see-through layer-shell surfaces over the given strips of a screen and reports a button
 * press on one of them through clicked(). cover() drops the previous set and commits each new
 * surface without a picture; the compositor's answer reaches configured(), which attaches the
 * picture and so makes the surface appear. The pointer's events keep the surface under it in
 * under_, which pressed() looks up in covers_. The Wayland listeners hold a bare pointer to the
 * object, so their proxies have to be destroyed before it goes.
 */
#include "BarCover.h"

#include "WaylandShell.h"

// The protocol's C header names an argument "namespace".
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

#include <qpa/qplatformnativeinterface.h>
#include <QScreen>

#include <wayland-client.h>

#include <algorithm>

namespace vesk::platform {

// For a screen of 1920x1080 at (0, 0) and a room of 1920x1050 at (0, 30), the top strip is 1920x30
// and the other three come out empty, so one strip is returned.
QList<QRect> BarCover::barsOf(QRect screen, QRect room) {
    // Clipping first keeps the widths and heights below from going negative.
    room = room.intersected(screen);
    if (room.isEmpty()) return {};
    QList<QRect> bars;
    const auto add = [&bars](QRect strip) {
        if (!strip.isEmpty()) bars.append(strip);
    };
    // Across the whole width above and below the room, beside it between.
    add(QRect(screen.left(), screen.top(), screen.width(), room.top() - screen.top()));
    // QRect's bottom() is the last row inside, so the strip starts one below it while the plain
    // difference is already its height.
    add(QRect(screen.left(), room.bottom() + 1, screen.width(), screen.bottom() - room.bottom()));
    add(QRect(screen.left(), room.top(), room.left() - screen.left(), room.height()));
    add(QRect(room.right() + 1, room.top(), screen.right() - room.right(), room.height()));
    return bars;
}

BarCover::BarCover(QObject* parent) : QObject(parent) {}

BarCover::~BarCover() {
    uncover();
    if (pointer_) wl_pointer_destroy(pointer_);
}

void BarCover::cover(QScreen* screen, const QList<QRect>& strips) {
    // Done before any check, so a call that returns early leaves nothing covered.
    uncover();
    const WaylandShell& shell = WaylandShell::get();
    if (!shell.complete() || !screen || strips.isEmpty()) return;
    auto* output =
        static_cast<wl_output*>(WaylandShell::native()->nativeResourceForScreen("output", screen));
    if (!output) return;
    // Made at the first cover and kept until the destructor; a second one would report each press
    // twice.
    if (!pointer_) {
        pointer_ = wl_seat_get_pointer(shell.seat);
        // The seat is bound at the first version: the events after these
        // never come.
        static const wl_pointer_listener listener{&BarCover::entered,
                                                  &BarCover::left,
                                                  &BarCover::moved,
                                                  &BarCover::pressed,
                                                  &BarCover::wheeled,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  nullptr};
        // libwayland keeps the address of the listener, not a copy, which is why it is static.
        wl_pointer_add_listener(pointer_, &listener, this);
    }
    const QRect whole = screen->geometry();
    for (const QRect& strip : strips) {
        const QRect on = strip.intersected(whole);
        if (on.isEmpty()) continue;
        Cover cover;
        cover.size = on.size();
        cover.surface = wl_compositor_create_surface(shell.compositor);
        cover.picture = shell.clearBuffer(on.width(), on.height());
        cover.layer = zwlr_layer_shell_v1_get_layer_surface(
            shell.layers, cover.surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "vesk-cover");
        static const zwlr_layer_surface_v1_listener layerListener{&BarCover::configured,
                                                                  &BarCover::closed};
        zwlr_layer_surface_v1_add_listener(cover.layer, &layerListener, this);
        // Over the bars, not moved aside by them, and never with the keys.
        zwlr_layer_surface_v1_set_anchor(
            cover.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        // Margins count from the output's corner, while strips are global: on a screen at (1920,
        // 0), a strip at (1920, 1050) gets top 1050 and left 0.
        zwlr_layer_surface_v1_set_margin(cover.layer, on.top() - whole.top(), 0, 0,
                                         on.left() - whole.left());
        // Neither side may be 0 with only two adjoining edges anchored; the empty strips were
        // skipped above.
        zwlr_layer_surface_v1_set_size(cover.layer, uint32_t(on.width()), uint32_t(on.height()));
        zwlr_layer_surface_v1_set_exclusive_zone(cover.layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(cover.layer, 0);
        // The protocol wants this first commit without a buffer; one may be attached only after
        // the configure event.
        wl_surface_commit(cover.surface);
        covers_.push_back(cover);
    }
    wl_display_flush(shell.display);
}

void BarCover::uncover() {
    for (Cover& cover : covers_) {
        // The layer role goes before the surface that carries it.
        if (cover.layer) zwlr_layer_surface_v1_destroy(cover.layer);
        if (cover.surface) wl_surface_destroy(cover.surface);
        if (cover.picture) wl_buffer_destroy(cover.picture);
    }
    covers_.clear();
    // It may point at a surface just destroyed.
    under_ = nullptr;
    if (const WaylandShell& shell = WaylandShell::get(); shell.display)
        wl_display_flush(shell.display);
}

void BarCover::configured(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t,
                          uint32_t) {
    auto* self = static_cast<BarCover*>(data);
    // The acknowledgement has to precede the commit that answers this configure.
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    const auto it = std::find_if(self->covers_.begin(), self->covers_.end(),
                                 [layer](const Cover& cover) { return cover.layer == layer; });
    if (it == self->covers_.end()) return;
    if (it->picture) {
        wl_surface_attach(it->surface, it->picture, 0, 0);
        wl_surface_damage(it->surface, 0, 0, it->size.width(), it->size.height());
    }
    wl_surface_commit(it->surface);
}

void BarCover::closed(void* data, zwlr_layer_surface_v1*) {
    // Its screen went: the popover's placing covers again, or not.
    auto* self = static_cast<BarCover*>(data);
    // Queued because uncover() destroys the very layer object whose event is being handled; it
    // takes down the whole set, not just this layer.
    QMetaObject::invokeMethod(self, &BarCover::uncover, Qt::QueuedConnection);
}

void BarCover::entered(void* data, wl_pointer*, uint32_t, wl_surface* surface, int32_t, int32_t) {
    static_cast<BarCover*>(data)->under_ = surface;
}

void BarCover::left(void* data, wl_pointer*, uint32_t, wl_surface*) {
    static_cast<BarCover*>(data)->under_ = nullptr;
}

// Left empty but present: libwayland aborts when an event arrives for a null listener entry.
void BarCover::moved(void*, wl_pointer*, uint32_t, int32_t, int32_t) {}

void BarCover::pressed(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    auto* self = static_cast<BarCover*>(data);
    // Only the press counts, with whichever button, so a click is not told again at its release.
    if (state != WL_POINTER_BUTTON_STATE_PRESSED || !self->under_) return;
    // This pointer also hears of Qt's own surfaces, such as the program's windows, and presses
    // there must not count.
    const bool ours = std::any_of(self->covers_.cbegin(), self->covers_.cend(),
                                  [self](const Cover& c) { return c.surface == self->under_; });
    // Told from inside the compositor's events: the owner acts afterwards.
    if (ours) QMetaObject::invokeMethod(self, &BarCover::clicked, Qt::QueuedConnection);
}

void BarCover::wheeled(void*, wl_pointer*, uint32_t, uint32_t, int32_t) {}

}  // namespace vesk::platform
