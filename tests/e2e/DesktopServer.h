// The desktop a run of the popover's tests meets, started by the test before
// the application object, its address put into this process's environment:
// sway on its headless backend; sway on its X11 backend inside a private
// Xvfb, whose keyboard and mouse are the X server's test input (a real
// seat, with sway's own bar beside, on two screens); weston's desktop shell (no layer shell)
// on a private Xvfb; weston on its headless backend, which offers no seat;
// KWin and phoc, the other layer-shell compositors, on their X11 backends
// inside a private Xvfb (a real seat of the X server's test input); and a
// plain X display.
#pragma once

#include "PrivateDisplay.h"
#include "SwayServer.h"

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

namespace vesk::test {
class PrivateBus;
}

namespace vesk::e2e {

// swaySeat: sway on its X11 backend with a real seat, as a user who turned
// the keyboard's following of the pointer off; swaySeatFollowing: the same
// as sway has it unless told otherwise.
enum class Desktop { sway, weston, x11, swaySeat, swaySeatFollowing, seatless, kwin, phoc };

inline bool onSwaysSeat(Desktop desktop) {
    return desktop == Desktop::swaySeat || desktop == Desktop::swaySeatFollowing;
}

// Where sway's seat run floats the test's two other windows, titled
// "Elsewhere A" and "Elsewhere B" (a Wayland client does not know where its
// windows are), clear of a popover at the right end of the bar.
inline constexpr QRect elsewhereA(40, 420, 260, 180);
inline constexpr QRect elsewhereB(340, 420, 260, 180);

class DesktopServer {
public:
    // `screen`: the size of the X screen, where there is one.
    explicit DesktopServer(Desktop desktop, QSize screen = QSize(1280, 1024))
        : desktop_(desktop), display_(screen) {}
    ~DesktopServer();

    // Empty when the desktop started; else why not. `busAddress`: the
    // session bus sway's bar is to find the tray items on.
    QString start(const QString& busAddress = {});

    // The whole screen as the compositor shows it: grim under sway; the X
    // window weston draws its output into; the X screen.
    QImage screen() const;

    // sway's command socket (empty elsewhere).
    QString swaySocket() const { return swaySocket_; }
    // Runs a sway command; whether sway did it.
    bool sway(const QString& command) const;
    // sway's bar, run by the test on `busAddress` (swaySeat only).
    QString startBar(const QString& busAddress);

    const QByteArray& xDisplay() const { return display_.name; }
    Desktop desktop() const { return desktop_; }

private:
    QString waitForSocket(const QString& name = QStringLiteral("vesk-weston"));
    QString startKWin(QProcessEnvironment env);
    QString startPhoc(QProcessEnvironment env);
    bool placeSecondOutput();

    Desktop desktop_;
    QTemporaryDir runtime_;
    QTemporaryDir clientRuntime_;
    // weston's output window, sway's on X, and the X desktop's screen.
    quelt::test::PrivateDisplay display_;
    quelt::test::SwayServer sway_;
    // weston, KWin or phoc.
    QProcess server_;
    QProcess bar_;
    QString socket_;
    QString swaySocket_;
};

// A test's desktop, while one runs.
extern DesktopServer* server;
// The bus sway's bar looks for tray items on (sway-seat only).
extern test::PrivateBus* trayBus;
// What the program's platform choice told the user (empty: nothing).
extern QString platformNote;

// Keeps a screen in the folder VESK_DESKTOP_SHOTS names.
void keep(const QImage& image, const QString& name);

// The rectangle of the pixels that differ from what the screen showed
// `before`: the popover, where nothing else changes.
QRect drawn(const QImage& image, const QImage& before);

}  // namespace vesk::e2e
