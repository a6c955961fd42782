// What the tray's own Wayland surfaces bind of the compositor's (the layer
// shell, xdg-shell, surfaces, shared memory and the seat), looked for once
// per process on Qt's own connection to the compositor. Everything here is
// null off Wayland.
#pragma once

#include <cstdint>

struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_seat;
struct wl_shm;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;

class QPlatformNativeInterface;

namespace vesk::platform {

struct WaylandShell {
    wl_display* display = nullptr;
    zwlr_layer_shell_v1* layers = nullptr;
    uint32_t version = 0;
    xdg_wm_base* wm = nullptr;
    uint32_t wmVersion = 0;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    // KDE's plasma shell is offered: the compositor is KWin.
    bool plasma = false;

    // Whether all of it is offered.
    bool complete() const { return layers && wm && compositor && shm && seat; }
    // The process's, bound at the first call.
    static const WaylandShell& get();
    static QPlatformNativeInterface* native();
    // A clear picture of `width` × `height` (null when shared memory fails).
    wl_buffer* clearBuffer(int width, int height) const;
};

}  // namespace vesk::platform
