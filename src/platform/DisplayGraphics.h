// Whether the tray's Qt Quick windows are drawn by the software renderer.
// Where the display offers no direct rendering (a virtual or remote X
// display, a Wayland compositor that takes no GPU's buffers) or software
// OpenGL is asked for, OpenGL is Mesa's software rasteriser: it maps about 70 MB of compiler into
// the process, compiles its shaders at the first window and keeps both for the process's life. Qt
// Quick's software renderer draws the same panels with a painter, redrawing
// only what changed. Where a GPU draws, OpenGL stays.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vesk::platform {

struct DisplayFacts {
    QString platform;             // the Qt platform plugin: xcb, wayland, offscreen...
    bool rendererChosen = false;  // the user named Qt Quick's renderer himself
    bool softwareOpenGL = false;  // the user asked Mesa for software OpenGL
    bool directRendering = true;  // the X server hands the GPU to its clients
    // The Wayland compositor takes buffers a GPU drew (linux-dmabuf, or
    // Mesa's own wl_drm); without either, Mesa's EGL draws in software.
    bool gpuBuffers = true;
    bool operator==(const DisplayFacts&) const = default;
};

// The facts of the running application's display. Reads the environment and,
// on X, asks the server once for its extensions, on Wayland the compositor
// for its globals (no OpenGL is loaded).
DisplayFacts displayFacts();

// Whether windows drawn on such a display should use the software renderer.
bool drawsInSoftware(const DisplayFacts& facts);

// Whether a program started with `arguments` can open its windows before
// Qt tries (Qt ends the process when it cannot): the X display answers, or
// a platform other than X was chosen (by the user, or by choosePlatform()
// for a Wayland display that answers), which Qt opens itself.
bool displayReachable(const QStringList& arguments);

// The Qt platform a program started with `arguments` asks for, given the
// platform the user named in QT_QPA_PLATFORM (empty: none) and whether the
// session's Wayland display answers: nothing when the user chose one (there
// or with -platform); on a Wayland session Wayland, with X (XWayland) after
// it for Qt to fall back to where its Wayland plugin is missing or fails;
// elsewhere nothing, which is X.
QByteArray chosenPlatform(const QStringList& arguments, const QByteArray& userPlatform,
                          bool waylandAnswers);
// Where a Wayland display offers no seat (no keyboard or pointer: a
// headless or kiosk compositor), Qt's Wayland platform ends the process at
// the first window that looks for one: the platform then and the one line
// that tells the user why. X when its display answers (XWayland), else
// Qt's offscreen platform: the program runs without windows.
struct SeatlessChoice {
    QByteArray platform;
    QString why;
};
SeatlessChoice seatlessPlatform(bool xAnswers);
// Chooses the platform for this program, before its QGuiApplication, and so
// for the programs it starts (the web helper opens its windows beside the
// tray's, on the same platform). A seatless compositor is passed over even
// where the user's QT_QPA_PLATFORM names Wayland, on which Qt would end the
// process. Answers the line to tell the user when the choice passed over the
// session's Wayland display, else nothing.
QString choosePlatform(const QStringList& arguments);

// Mesa's reading of a yes-or-no environment value.
bool environmentSaysYes(const QByteArray& value);

}  // namespace vesk::platform
