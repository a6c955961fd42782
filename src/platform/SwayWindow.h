// A popover on sway as an ordinary window of its own that sway floats (its
// smallest and largest size are the same), put where the tray's click was
// through sway's command socket.
//
// sway 1.7 keeps the keyboard on a surface of the screen's layer that has it
// whatever the user clicks, until the program itself takes the surface
// away; and a popup's grab there swallows the keyboard's move to the window
// clicked. A program that stalls with either open holds the keyboard of the
// whole desktop. sway moves the keyboard off an ordinary window by itself:
// a click into another window takes the keyboard and the click at once,
// stalled program or not, and the popover hears that it lost the keyboard
// and closes. Drags and the wheel go where the pointer is, untouched.
//
// Where sway's socket is not known (a program started without SWAYSOCK),
// sway puts the window in the middle of the screen it works on; it still
// closes when the user turns elsewhere.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QLocalSocket;
class QWindow;

namespace vesk::platform {

class SwayWindow : public QObject {
    Q_OBJECT
public:
    // Whether the Wayland compositor the application talks to is sway
    // (asked of the system, by the compositor's process on the other end of
    // the display's socket).
    static bool compositorIsSway();
    // sway's command socket, as sway tells the programs it starts; empty
    // where it is not known.
    static QString commandSocket();

    // For `window`, whose title names it among the program's windows;
    // `redraw` has it draw a frame again.
    SwayWindow(QWindow* window, std::function<void()> redraw, QObject* parent = nullptr);
    ~SwayWindow() override;

    // Where the window goes (global coordinates) given the room of the
    // screen sway shows the click on, without the bars' room.
    using Where = std::function<QRect(QRect room)>;
    // Puts the shown window where `where` says for the screen of `click`,
    // without its border, and gives it the keyboard; again as soon as sway
    // has mapped it. Nothing where sway's socket is not known.
    void place(QPoint click, Where where);
    // The window, which had the keyboard, has closed: the keyboard goes
    // back to the screen the user worked on before it opened (sway would
    // leave it on the popover's own, empty workspace).
    void giveBack();
    // The window has put a frame on the screen: sway has mapped it (a
    // placing asked for before is done now).
    void framed();

private:
    void send();
    // sway's answer to the socket's `index`th message, whole.
    void answered(int index, const QByteArray& payload);

    QPointer<QWindow> window_;
    std::function<void()> redraw_;
    QPoint click_;
    // The workspace that had the keyboard when the window opened, and the
    // screens of that workspace and of the window's.
    QString before_;
    QString beforeOutput_;
    QString output_;
    Where where_;
    // The placing asked for and not yet done: sway has not mapped the
    // window yet when it is first asked.
    bool pending_ = false;
    int tries_ = 0;
    QPointer<QLocalSocket> socket_;
};

}  // namespace vesk::platform
