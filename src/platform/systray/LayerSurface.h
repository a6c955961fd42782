// A window shown on one of the desktop's layers above the windows, where the
// Wayland compositor offers the layer shell at any version (sway and the
// other wlroots compositors at 4, KWin 5.27 at 3): the compositor puts it
// against the screen's edges named, at the margins named, above the other
// windows. A Wayland client cannot place an ordinary window itself; a layer
// surface is placed by its anchors.
//
// The window never keeps the keyboard from the user. It is the protocol's
// own popup (xdg_popup) of a point-sized, see-through and click-through
// surface of the layer at its corner, with the popup's grab: the compositor
// gives it the keys while it is open, and itself takes it away (and the
// keys with it) on a click anywhere outside, whether the program answers or
// not. A layer surface that takes the keyboard "on demand" is not enough:
// wlroots compositors of Debian 12 (sway 1.7, phoc 0.24) keep the keys on
// it whatever the user clicks, and KWin 5.27 has no such mode (version 3
// knows only none or all of the keyboard).
//
// Qt gives every window of its own the role of an ordinary window when it is
// shown. Qt leaves one without any role when the window bypasses the window
// manager and QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT is set (set here when
// the layer shell is first looked for; Qt reads it as it shows a window, and
// only for such windows), so the layer role can be given here, through the
// platform's native interface, before the window's first frame.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <cstdint>

struct wl_buffer;
struct wl_surface;
struct xdg_popup;
struct xdg_positioner;
struct xdg_surface;
struct zwlr_layer_surface_v1;

class QScreen;
class QWindow;

namespace vesk::platform {

class LayerSurface : public QObject {
    Q_OBJECT
public:
    // Where the compositor puts the surface: against the edges named, at
    // the margins from them.
    struct Placement {
        Qt::Edges edges;   // the screen's edges it is anchored to
        QMargins margins;  // from each anchored edge
        QSize size;
        // Where that lands on `screen` (global coordinates): against both
        // of two opposite edges, or neither, it is centred between them.
        QRect on(QRect screen) const;
        bool operator==(const Placement&) const = default;
    };

    // Whether the application runs on Wayland and its compositor offers the
    // layer shell (at a version of 1 to 4) and the popups of xdg-shell.
    static bool available();
    // The layer shell's version bound: the lower of the compositor's and
    // this program's (0: none).
    static uint32_t version();

    // For `window`, not yet shown.
    explicit LayerSurface(QWindow* window, QObject* parent = nullptr);
    ~LayerSurface() override;

    // Shows the window on `screen` at `placement`; false (and the window
    // hidden) when the compositor cannot take it.
    bool show(QScreen* screen, const Placement& placement);
    // Moves and sizes the shown window (from its next frame).
    void place(const Placement& placement);
    // Hides the window, the layer surface first.
    void hide();
    // Waits until the compositor has taken every request made so far (a
    // surface hidden is gone from the screen and from under the pointer).
    static void settle();
    bool isShown() const { return popup_ != nullptr; }

signals:
    // The compositor took the popover away (a click outside it, its screen
    // went).
    void closed();

private:
    static void anchorConfigured(void* data, zwlr_layer_surface_v1* surface, uint32_t serial,
                                 uint32_t width, uint32_t height);
    static void anchorClosed(void* data, zwlr_layer_surface_v1* surface);
    static void surfaceConfigured(void* data, xdg_surface* surface, uint32_t serial);
    static void popupConfigured(void* data, xdg_popup* popup, int32_t x, int32_t y, int32_t width,
                                int32_t height);
    static void popupDone(void* data, xdg_popup* popup);
    static void popupRepositioned(void* data, xdg_popup* popup, uint32_t token);
    void setUp(const Placement& placement);
    xdg_positioner* positioner(const Placement& placement) const;
    // Waits for the compositor's answer to what was committed, until
    // `answered` (false: it did not come).
    bool awaited(const bool& answered) const;
    void tellClosed();
    void release();

    QPointer<QWindow> window_;
    // The point-sized surface of the layer the popup hangs from, and its
    // picture (one clear pixel).
    wl_surface* anchor_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    wl_buffer* pixel_ = nullptr;
    // The window's own surface as the popup.
    xdg_surface* surface_ = nullptr;
    xdg_popup* popup_ = nullptr;
    QSize size_;
    uint32_t reposition_ = 0;
    bool anchored_ = false;
    bool configured_ = false;
};

}  // namespace vesk::platform
