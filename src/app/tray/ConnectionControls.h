// The connection controls as the application's owner uses them: the tray
// item's panel, shown under the tray item or beside the cinema page's own
// connection button, and the panel's setup screen. The tray item with its
// panel stands behind it in the program; tests script it.
#pragma once

#include <QRectF>
#include <QString>

#include <functional>

class QQuickWindow;

namespace vesk {

class ConnectionControls {
public:
    virtual ~ConnectionControls() = default;

    // The owner's callbacks: the panel's cinema and booster actions, and
    // "the panel was shown" (after every showing, however it came).
    std::function<void()> openCinema;
    std::function<void()> openBooster;
    std::function<void()> onShow;

    // Fresh panel content with its footer, under the tray item; then onShow.
    virtual void showFromMenuBar() = 0;
    // Fresh panel content without the footer, beside `rect` in the scene
    // coordinates of `window` (the cinema page's connection button); then
    // onShow.
    virtual void showBeside(QQuickWindow* window, const QRectF& rect) = 0;
    virtual bool isShown() const = 0;
    virtual void close() = 0;
    // Opens the panel's setup screen holding `link`, which asks before it
    // replaces the setup the user has.
    virtual void offerSetup(const QString& link) = 0;
    // Whether the desktop shows the tray item (a desktop without a tray
    // host leaves the program no way back once its windows are closed).
    virtual bool hasTray() const { return true; }
};

}  // namespace vesk
