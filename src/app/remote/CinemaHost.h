// The cinema window as the application's owner uses it: showing it, its
// page, the page's callbacks and the menu's page commands. The cinema
// window, shown by the web helper, stands behind it in the program
// (RemoteCinema); tests script it.
#pragma once

#include "menu/MenuActions.h"
#include "wire/HelperWire.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>

class QQuickWindow;

namespace vesk {

class MainMenuBar;

class CinemaHost : public QObject {
    Q_OBJECT
public:
    using Command = PageCommand;
    using QObject::QObject;

    // The page's events (see MainWindowController); unset, they are
    // dropped and a push is answered "off". A push waits for answerPush()
    // with its id.
    std::function<void(const HelperWire::CinemaEvent&)> onEvent;
    // The window came to the front (shown or focused).
    std::function<void()> onFront;

    // Shows the window, raised and active.
    virtual void show() = 0;
    virtual void open(const QUrl& page) = 0;
    virtual bool isVisible() const = 0;
    // Whether the window has the keyboard focus (the page commands act then).
    virtual bool isFocused() const = 0;
    virtual QQuickWindow* window() const = 0;
    virtual void setPageZoom(double zoom) = 0;
    // Runs a script in the page; `done` gets its result, nothing on failure.
    virtual void runJavaScript(const QString& script,
                               std::function<void(const QVariant&)> done) = 0;
    virtual QCoro::Task<void> clearPageStorage() = 0;
    // Shows the connection controls the way the page itself does: its own
    // connection button is clicked when the page shows one. `done` gets
    // whether it was (no when the window or its page is gone).
    virtual void showConnectionFromPage(std::function<void(bool)> done) = 0;
    virtual void perform(Command command, const QVariant& argument) = 0;
    virtual void answerPush(int id, const QString& reply) = 0;
    virtual bool validate(Command command) const = 0;
    // The main menu the window draws as its menu bar (it outlives the
    // window); a window without one draws none.
    virtual void setMenu(MainMenuBar* menu) { Q_UNUSED(menu); }
    // The owner's own commands may have changed their titles or enabling
    // (a window that shows them elsewhere than in this process is told).
    virtual void commandsChanged() {}

signals:
    // The window is closing; the owner drops this object.
    void closed();
};

}  // namespace vesk
