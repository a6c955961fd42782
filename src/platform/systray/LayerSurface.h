// A window shown on one of the desktop's layers above the windows, where the
// Wayland compositor offers the layer shell at any version (sway and the
// other wlroots compositors at 4, KWin 5.27 at 3): the compositor puts it
// against the screen's edges named, at the margins named, above the other
// windows. A Wayland client cannot place an ordinary window itself; a layer
// surface is placed by its anchors.
//
// The window never keeps the keyboard from the user: the compositor itself
// moves it to any window the user clicks, whether the program answers or
// not. How it does differs between the compositors, and the window is made
// the way its compositor keeps that promise (`dismissal()`):
//
// - The wlroots compositors (phoc 0.24, sway 1.7) keep the keys on a layer
//   surface that takes the keyboard, "on demand" or not, whatever the user
//   clicks, until its program takes it away. There the window is the
//   protocol's own popup (xdg_popup) of a point-sized, see-through and
//   click-through surface of the layer at its corner, with the popup's
//   grab: the compositor ends the grab on a click anywhere outside, and
//   that click reaches the window clicked, which gets the keyboard. These
//   compositors give a popup no keyboard of its own: the keys stay where
//   they were while it is open (phoc ends the grab on Escape too).
// - KWin ends a popup's grab by swallowing the click that ended it: the
//   window clicked is neither told of the click nor given the keyboard. But
//   KWin moves the keyboard off a layer surface that takes it as off any
//   window, on a click elsewhere, whether its version calls that "on
//   demand" (4 and later) or "exclusive" (3, which has no other mode). There
//   the window is itself the layer surface, taking the keyboard: it gets the
//   keys when it opens and loses them to the window the user clicks.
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
struct wl_output;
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

    // How the compositor takes the popover's keyboard away on a click
    // elsewhere.
    enum class Dismissal {
        // It ends the grab of the protocol's own popup, and the click goes
        // on to the window clicked (the wlroots compositors).
        grab,
        // It moves the keyboard off the layer surface to the window clicked
        // (KWin, known by the plasma shell it offers, which ends a popup's
        // grab by swallowing the click).
        focus,
    };

    // Whether the application runs on Wayland and its compositor offers the
    // layer shell (at a version of 1 to 4) and the popups of xdg-shell.
    static bool available();
    static Dismissal dismissal();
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
    bool isShown() const { return layer_ != nullptr; }

signals:
    // The compositor took the popover away (a click outside it ended the
    // grab, its screen went).
    void closed();

private:
    static void layerConfigured(void* data, zwlr_layer_surface_v1* surface, uint32_t serial,
                                uint32_t width, uint32_t height);
    static void layerClosed(void* data, zwlr_layer_surface_v1* surface);
    static void surfaceConfigured(void* data, xdg_surface* surface, uint32_t serial);
    static void popupConfigured(void* data, xdg_popup* popup, int32_t x, int32_t y, int32_t width,
                                int32_t height);
    static void popupDone(void* data, xdg_popup* popup);
    static void popupRepositioned(void* data, xdg_popup* popup, uint32_t token);
    // The window's own surface as the layer surface; its anchor and the
    // window as the anchor's popup.
    bool showOnLayer(wl_surface* surface, wl_output* output, const Placement& placement);
    bool showAsPopup(wl_surface* surface, wl_output* output, const Placement& placement);
    void setUp(const Placement& placement);
    xdg_positioner* positioner(const Placement& placement) const;
    // Waits for the compositor's answer to what was committed, until
    // `answered` (false: it did not come).
    bool awaited(const bool& answered) const;
    void tellClosed();
    void release();

    QPointer<QWindow> window_;
    // The layer surface: the window's own, or the point-sized surface the
    // popup hangs from (`anchor_`) with its picture (one clear pixel).
    zwlr_layer_surface_v1* layer_ = nullptr;
    wl_surface* anchor_ = nullptr;
    wl_buffer* pixel_ = nullptr;
    // The window's own surface as the anchor's popup.
    xdg_surface* surface_ = nullptr;
    xdg_popup* popup_ = nullptr;
    QSize size_;
    uint32_t reposition_ = 0;
    bool anchored_ = false;
    bool configured_ = false;
};

}  // namespace vesk::platform
