// The application in the desktop's tray: one status item with the product's
// glyph (dimmed while the tunnel is off, with the phase as its tooltip) and
// a context menu of the main actions, and one frameless popover window that
// hosts the connection panel. A click on the item opens or closes the
// popover. Its QML is compiled ahead of time, at build; the engine is made
// and the panel's component loaded a few seconds after the start, when the
// start-up is done. The panel and its window, which load the graphics
// driver, are made at the first opening and then kept: a tray at rest holds
// no driver, and a later opening only starts the panel's state afresh and
// shows the window, so its first frame comes at once. Once the popover has
// stayed closed for a while its scene graph gives back its caches; the
// window stays.
// While the popover is closed its clock and animations stand still, so an
// idle tray runs no timers.
//
// The popover stands under the tray item, or by the point where the tray
// says the click happened (this time, or last time for an opening of the
// owner's), or at the cursor when a click's tray says neither, or beside a
// rectangle the owner gives (the cinema page's connection button); it is
// kept on the screen, never taller than the room between the tray item and
// the far edge of the screen (the panel scrolls what does not fit), and
// closes when it loses the focus. An opening of the owner's with no place of
// the item known, and any opening without a tray, is a normal window, which
// fits the screen with its frame in the same way. A click on the item while
// that window is shown but not active brings it to the front; otherwise the
// click closes the popover.
//
// On Wayland a client cannot place its windows. On sway the popover opened
// from the tray is a frameless window that sway floats, put against the edge
// or corner nearest the click through sway's command socket
// (platform/systray/SwayWindow.h): sway moves the keyboard and the click to any
// window the user clicks by itself, so the popover closes as it loses the
// keyboard, and a program that stalls holds nobody's input. Where another
// compositor offers the layer shell (at any version), the popover stands on
// the screen's layer, placed the same way, and the compositor itself takes
// the keys to any window the user clicks, which closes the popover
// (platform/systray/LayerSurface.h). Escape closes it in both. Everywhere
// else on Wayland (no layer shell, no click position, or the cinema page's
// button, whose window belongs to the web helper) the panel opens as the
// normal titled window: a frameless popover would land wherever the
// compositor's placement put it, and would hear no key until the user found
// and clicked it.
//
// One instance lives on the GUI thread for the life of the process; the
// owner sets the three callbacks of its connection controls.
#pragma once

#include "ConnectionControls.h"
#include "StatusGlyph.h"

#include "base/Clock.h"
#include "systray/StatusItem.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QAction;
namespace vesk::platform {
class LayerSurface;
class SwayWindow;
}  // namespace vesk::platform
class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace vesk {

class BoosterModel;
class ConnectionModel;
class ConnectionPanelSource;
class LastGameImages;

class ConnectionUI : public QObject, public ConnectionControls {
    Q_OBJECT
public:
    // What the tray takes from the desktop; each empty part gets the real
    // one.
    struct Services {
        // The tray item; none: the desktop's own (needs a QApplication).
        std::unique_ptr<platform::StatusItem> statusItem;
        // Where the pointer is, in global coordinates.
        std::function<QPoint()> cursor;
        // The available area of the screen at a point, in global
        // coordinates: the room the popover has.
        std::function<QRect(QPoint)> screen;
        // "Выйти из Vesk".
        std::function<void()> quit;
        // The approval card's button; by default the tunnel service's
        // installation prompt comes back.
        std::function<void()> approve;
        // Whether the tray is light (the glyph is then drawn in dark ink).
        std::function<bool()> lightTray;
        // The wait before a closed popover's window is released.
        std::shared_ptr<quelt::Sleeper> sleeper;
    };

    // How long the popover stays closed before its scene graph gives back
    // its caches.
    static constexpr double releaseDelay = 20.0;
    // How long after the start the engine is made and the panel's
    // component loaded, for the first opening.
    static constexpr double prebuildDelay = 3.0;
    // Taller than any screen: a popover of this height is cut to the room.
    static constexpr int tallest = 1 << 20;

    ConnectionUI(ConnectionModel& model, BoosterModel* booster, Services services = {},
                 QObject* parent = nullptr);
    ~ConnectionUI() override;

    // The owner's callbacks (openCinema, openBooster, onShow) do nothing
    // until set. openCinema and openBooster run after the popover has
    // closed; onShow after every showing.

    // The panel started afresh with its footer, under the tray item (or the
    // cursor); without a tray, in a normal window. Then onShow.
    void showFromMenuBar() override;
    // The panel started afresh without the footer beside `anchor` (global
    // coordinates), preferring its right side. Then onShow.
    void showBeside(const QRect& anchor);
    // The same beside `rect` in the scene coordinates of `window`.
    void showBeside(QQuickWindow* window, const QRectF& rect) override;
    // Shown like showFromMenuBar, on the setup screen holding `link`; with a
    // setup present the screen asks before the link replaces it.
    void offerSetup(const QString& link) override;
    // Closes the popover when it is shown and starts its panel afresh, with
    // or without the footer; does not show it.
    void present(bool fromMenuBar);
    // The tray item's click: closes a shown popover, otherwise opens it.
    void statusClicked();
    // Closes the popover (the panel is kept; the "found" mark goes).
    void close() override;

    bool isShown() const override;
    // Whether the desktop shows the tray item.
    bool hasTray() const override;

    // For the owner and the tests.
    platform::StatusItem& statusItem() const { return *statusItem_; }
    // The popover's window, once it has been shown.
    QQuickWindow* window() const { return window_.get(); }
    // Whether the panel's component is loaded: the first opening then only
    // makes the panel and its window.
    bool prepared() const;
    // The panel, once made (by the first opening).
    ConnectionPanelSource* panel() const;
    QQuickItem* panelItem() const;
    // Where the popover was last placed, in global coordinates.
    QRect placement() const { return placed_; }
    // The menu entry of the connection toggle (its title follows the phase).
    QAction* toggleEntry() const { return toggleEntry_; }

private:
    struct AtItem {
        QRect item;
    };
    struct AtCursor {
        QPoint cursor;
    };
    struct Beside {
        QRect anchor;
    };
    struct AsWindow {};
    // On the screen's layer, by the point of the tray's click (Wayland).
    struct OnLayer {
        QPoint click;
    };
    // A window sway floats, where the layer would have it.
    struct OnSway {
        QPoint click;
    };
    using Anchor = std::variant<AtItem, AtCursor, Beside, AsWindow, OnLayer, OnSway>;

    void buildMenu();
    void updateMenu();
    void schedulePaint();
    void paint();
    // The engine and the panel's compiled component.
    void ensureEngine();
    // The window, made at the first opening; made again when it must be a
    // surface of the screen's layer and is not, or the other way round.
    void ensureWindow(bool onLayer = false);
    // Makes the panel once; false when its component cannot be made.
    bool ensurePanel();
    void showAt(Anchor anchor);
    // Shows the panel made by present(true) under the tray item, at the
    // cursor, or as a window without a tray.
    void showFromTray();
    void place();
    // Where the popover of `size` goes by the current anchor.
    QRect placed(QSize size);
    // Has sway put its window where the layer would have the popover.
    void placeOnSway();
    void activeChanged();
    // Brings the shown titled window in front of those that cover it.
    void bringToFront();
    // Closes the popover, then runs the owner's callback.
    void closeThen(const std::function<void()>& callback);
    // Releases the window's scene graph caches once the popover has stayed
    // closed for releaseDelay.
    QCoro::Task<void> releaseWindowLater();
    // Makes the engine and loads the panel's component after prebuildDelay.
    QCoro::Task<void> prebuildLater();

    ConnectionModel& model_;
    QPointer<BoosterModel> booster_;
    Services services_;
    std::unique_ptr<platform::StatusItem> statusItem_;

    std::optional<StatusGlyph::Look> look_;
    QString toolTip_;
    bool paintPending_ = false;

    QAction* showEntry_ = nullptr;
    QAction* toggleEntry_ = nullptr;
    QAction* cinemaEntry_ = nullptr;
    QAction* boosterEntry_ = nullptr;
    QAction* quitEntry_ = nullptr;

    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQmlComponent> component_;
    std::unique_ptr<QQuickWindow> window_;
    // The window's layer surface, when it is one; its placing by sway, when
    // it is sway's floating window.
    std::unique_ptr<platform::LayerSurface> layer_;
    std::unique_ptr<platform::SwayWindow> sway_;
    LastGameImages* images_ = nullptr;  // owned by the engine
    QPointer<ConnectionPanelSource> source_;
    QPointer<QQuickItem> item_;
    Anchor anchor_ = AsWindow{};
    QRect placed_;
    // Where the tray said the click that is opening the popover happened,
    // and the last click it placed: where the item is.
    std::optional<QPoint> clickedAt_;
    std::optional<QPoint> lastClick_;
    // The opening comes from the item or its menu (the pointer is there).
    bool byItem_ = false;
    // The titled window is being shown anew, not closed.
    bool reshowing_ = false;
    bool wasActive_ = false;
    // Counts the closings: a wait that sees a later one gives way to it.
    int closings_ = 0;
    quelt::CancelToken life_;
};

}  // namespace vesk
