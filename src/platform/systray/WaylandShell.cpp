#include "WaylandShell.h"

// The protocol's C header names an argument "namespace".
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-shell-client-protocol.h"

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace vesk::platform {

namespace {

// The layer shell's fourth version is the newest this program knows; every
// version from the first has what it uses.
constexpr uint32_t newestLayerShell = 4;
// xdg-shell's third brought moving a shown popup.
constexpr uint32_t newestWmBase = 3;

void ping(void*, xdg_wm_base* wm, uint32_t serial) {
    xdg_wm_base_pong(wm, serial);
}
const xdg_wm_base_listener wmListener{ping};

void globalAdded(void* data, wl_registry* registry, uint32_t name, const char* interface,
                 uint32_t offered) {
    auto* shell = static_cast<WaylandShell*>(data);
    const std::string_view is(interface);
    const auto bind = [&](const wl_interface* kind, uint32_t newest) {
        return wl_registry_bind(registry, name, kind, std::min(offered, newest));
    };
    if (!shell->layers && is == zwlr_layer_shell_v1_interface.name) {
        shell->version = std::min(offered, newestLayerShell);
        shell->layers = static_cast<zwlr_layer_shell_v1*>(
            bind(&zwlr_layer_shell_v1_interface, newestLayerShell));
    } else if (!shell->wm && is == xdg_wm_base_interface.name) {
        shell->wmVersion = std::min(offered, newestWmBase);
        shell->wm = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, newestWmBase));
        xdg_wm_base_add_listener(shell->wm, &wmListener, nullptr);
    } else if (!shell->compositor && is == wl_compositor_interface.name) {
        shell->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (!shell->shm && is == wl_shm_interface.name) {
        shell->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (!shell->seat && is == wl_seat_interface.name) {
        shell->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
    } else if (is == "org_kde_plasma_shell") {
        // Only noted, never bound.
        shell->plasma = true;
    }
}

void globalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener{globalAdded, globalRemoved};

}  // namespace

QPlatformNativeInterface* WaylandShell::native() {
    return QGuiApplication::platformNativeInterface();
}

const WaylandShell& WaylandShell::get() {
    static WaylandShell s;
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
        if (s.complete()) qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
        return true;
    }();
    Q_UNUSED(looked);
    return s;
}

wl_buffer* WaylandShell::clearBuffer(int width, int height) const {
    if (!shm || width <= 0 || height <= 0) return nullptr;
    const int stride = width * 4;
    const int size = stride * height;
    // Fresh shared memory reads as zeros: every pixel clear.
    const int fd = memfd_create("vesk-clear", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    wl_buffer* buffer = nullptr;
    if (ftruncate(fd, size) == 0) {
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
        buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
        wl_shm_pool_destroy(pool);
    }
    close(fd);
    return buffer;
}

}  // namespace vesk::platform
