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
// The program never focuses the window itself: sway gives a window the
// keyboard when it maps it on the screen it works on, so sway is told to
// work on the click's screen before the window is shown, and the placing
// after the mapping moves the window only while it has the keyboard.
//
// sway tells nothing of a click on a bar: while the window is placed, the
// bars of its screen are covered (BarCover), and a click there closes it
// too (outsideClicked()).
//
// Where sway's socket cannot be reached, or sway answers it badly (too
// long, garbage), sway puts the window in the middle of the screen it works
// on; it still closes when the user turns elsewhere. A sway that is slow to
// answer is not made to keep the click waiting: the window shows after
// `patienceMs` where sway puts it, and is placed when the answer comes.
#pragma once

#include "BarCover.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

class QWindow;

namespace vesk::platform {

class SwayIpc;

class SwayWindow : public QObject {
    Q_OBJECT
public:
    // Whether the Wayland compositor the application talks to is sway: the
    // compositor's process (on the other end of the display's socket)
    // listens on sway's command socket, whatever its program is called.
    static bool compositorIsSway();
    // sway's command socket, as sway tells the programs it starts, or else
    // the compositor's own beside the display's socket; empty where there
    // is none.
    static QString commandSocket();

    // For `window`, whose title names it among the program's windows.
    explicit SwayWindow(QWindow* window, QObject* parent = nullptr);
    ~SwayWindow() override;

    // Where the window goes (global coordinates) given the room of the
    // screen sway shows the click on, without the bars' room.
    using Where = std::function<QRect(QRect room)>;
    // Before the window is shown: sway is to work on the screen of `click`,
    // so that it maps the window there, in front and with the keyboard
    // (where it works now, a fullscreen window may hide it and keep the
    // keyboard). Then `show` runs: at once without sway's socket, when the
    // socket fails, or when sway has not answered within patienceMs. A
    // later opening or cancel() drops an earlier `show`.
    void open(QPoint click, std::function<void()> show);
    void cancel();
    // Puts the shown window where `where` says for the screen of `click`,
    // without its border; again as soon as sway has mapped it. Only while
    // the window has the keyboard, which it never takes back: a window the
    // user has turned away from stays where it is, and closes. Nothing where
    // sway's socket is not known.
    void place(QPoint click, Where where);
    // The window has closed (or its opening was given up): sway follows
    // the pointer again as configured, and when the window had the
    // keyboard, the keyboard goes back to the screen the user worked on
    // before it opened (sway would leave it on the popover's own, empty
    // workspace).
    void closed(bool hadKeyboard);
    // The window has put a frame on the screen: sway has mapped it (a
    // placing asked for before is done now).
    void framed();

    // How long a click waits for sway before its popover shows where sway
    // puts it: sway answers in milliseconds, and a click that shows
    // nothing for longer seems lost.
    static constexpr int patienceMs = 1000;

signals:
    // A click landed on a bar of the window's screen.
    void outsideClicked();

private:
    static constexpr std::uint32_t getConfig = 9;

    void send();
    // A new talk with sway (an earlier one ends), its first request the
    // shown workspaces; a talk that fails shows a pending window where sway
    // puts it.
    void talk(std::function<void(int index, const QByteArray& payload)> answered);
    void endTalk();
    void endBack();
    // The opening's answers from sway.
    void opened(int index, const QByteArray& payload);
    // Runs the pending `show`, after the opening's talk ends.
    void showNow();
    // Reads the shown workspaces: the room and the screen of click_, and
    // (first) the workspace with the keyboard; false without a room.
    bool readWorkspaces(const QByteArray& payload, bool first, QRect& room);
    // sway's answer to the socket's `index`th message, whole.
    void answered(int index, const QByteArray& payload);

    QPointer<QWindow> window_;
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
    // The window has put a frame on the screen since it was shown, and had
    // when the placing under way was asked for: sway had mapped it then.
    bool framed_ = false;
    bool sentFramed_ = false;
    // sway answered a talk of this opening badly (garbage, too long).
    bool answersBadly_ = false;
    int tries_ = 0;
    std::function<void()> show_;
    QTimer patience_;
    QPointer<SwayIpc> ipc_;
    BarCover cover_;
    // The closing's talk (settings and keyboard back), ended by the next
    // opening or closing.
    QPointer<SwayIpc> back_;
    // sway has been told not to let the keyboard follow the pointer.
    bool toldNotToFollow_ = false;
};

}  // namespace vesk::platform
