// A window shown as a surface of one of the desktop's layers above the
// windows, where the Wayland compositor offers the layer shell (sway and the
// other wlroots compositors, KWin): the compositor puts it against the
// screen's edges the window names, at the margins it names, above the other
// windows. It is given the keyboard when it is shown and whenever the user
// clicks into it. A Wayland client cannot place an ordinary window itself; a
// layer surface is placed by its anchors.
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
    // layer shell with keyboard focus on demand.
    static bool available();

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
    bool isShown() const { return surface_ != nullptr; }

signals:
    // The compositor took the surface away (its screen went, or the user
    // dismissed it).
    void closed();

private:
    static void configured(void* data, zwlr_layer_surface_v1* surface, uint32_t serial,
                           uint32_t width, uint32_t height);
    static void closedByCompositor(void* data, zwlr_layer_surface_v1* surface);
    void setUp(const Placement& placement);
    void release();

    QPointer<QWindow> window_;
    zwlr_layer_surface_v1* surface_ = nullptr;
    bool configured_ = false;
};

}  // namespace vesk::platform
