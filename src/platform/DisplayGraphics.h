// Whether the tray's Qt Quick windows are drawn by the software renderer.
// Where the display offers no direct rendering (a virtual or remote X
// display) or software OpenGL is asked for, OpenGL is Mesa's software
// rasteriser: it maps about 70 MB of compiler into the process, compiles its
// shaders at the first window and keeps both for the process's life. Qt
// Quick's software renderer draws the same panels with a painter, redrawing
// only what changed. Where a GPU draws, OpenGL stays.
#pragma once

#include <QString>
#include <QStringList>

namespace vesk::platform {

struct DisplayFacts {
    QString platform;             // the Qt platform plugin: xcb, wayland, offscreen...
    bool rendererChosen = false;  // the user named Qt Quick's renderer himself
    bool softwareOpenGL = false;  // the user asked Mesa for software OpenGL
    bool directRendering = true;  // the X server hands the GPU to its clients
    bool operator==(const DisplayFacts&) const = default;
};

// The facts of the running application's display. Reads the environment and,
// on X, asks the server once for its extensions (no OpenGL is loaded).
DisplayFacts displayFacts();

// Whether windows drawn on such a display should use the software renderer.
bool drawsInSoftware(const DisplayFacts& facts);

// Whether a program started with `arguments` can open its windows before
// Qt tries (Qt ends the process when it cannot): the X display answers, or
// a platform other than X was chosen, which Qt opens itself.
bool displayReachable(const QStringList& arguments);

// Mesa's reading of a yes-or-no environment value.
bool environmentSaysYes(const QByteArray& value);

}  // namespace vesk::platform
