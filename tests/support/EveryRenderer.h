// The ways the program's Qt Quick windows are drawn on an X display, and a
// test run again in each of them: Qt Quick's software renderer (the
// program's own choice where OpenGL would be Mesa's software rasteriser:
// Xvfb, virtual machines, remote displays) and OpenGL (llvmpipe under Xvfb),
// each at one and at two device pixels per point. A program fixes its
// renderer and its scale when it starts, so each runs as a program of its
// own, on a display of the test's own where nothing else is shown.
#pragma once

#include "ScreenPixels.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QString>

namespace quelt::test::EveryRenderer {

struct Drawing {
    const char* name;  // as a window drawn so tells it: "software at 2x"
    bool software;
    int scale;
};

inline constexpr Drawing drawings[] = {
    {"software at 1x", true, 1},
    {"software at 2x", true, 2},
    {"OpenGL at 1x", false, 1},
    {"OpenGL at 2x", false, 2},
};

// How a shown window is drawn, in the words of Drawing::name; a test run
// again prints it ("drawn with software at 2x") for the test that ran it.
inline QString drawnWith(QQuickWindow& window) {
    const QSGRendererInterface* renderer = window.rendererInterface();
    QString api = QStringLiteral("another renderer");
    if (renderer && renderer->graphicsApi() == QSGRendererInterface::Software)
        api = QStringLiteral("software");
    else if (renderer && renderer->graphicsApi() == QSGRendererInterface::OpenGL)
        api = QStringLiteral("OpenGL");
    return QStringLiteral("drawn with %1 at %2x").arg(api).arg(window.devicePixelRatio());
}

// The window's pixels as the screen shows them on an X display (the window
// found by its title), as a person sees them; elsewhere its own picture.
inline QImage picture(QQuickWindow& window) {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return ScreenPixels::grab(window.title());
    return window.grabWindow();
}

struct Outcome {
    int status = -1;
    QString output;
};

// Runs the test `test` ("Suite.Name") of this test program again on the X
// display `display`, drawn as `drawing` says: the software renderer where
// nothing asks for another (the display's own choice, as the installed
// program makes it), OpenGL asked for as a user asks for it
// (QSG_RHI_BACKEND=opengl).
inline Outcome rerun(const char* test, const Drawing& drawing, const QByteArray& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(drawing.scale));
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    environment.remove(QStringLiteral("QSG_RHI_BACKEND"));
    environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    if (!drawing.software)
        environment.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=") + QString::fromLatin1(test)});
    // A cold start of the test program, its QML and its renderer on a
    // loaded machine; a test that hangs ends here.
    const bool finished = program.waitForFinished(180000);
    if (!finished) {
        program.kill();
        program.waitForFinished(5000);
    }
    Outcome outcome;
    outcome.output = QString::fromUtf8(program.readAll());
    outcome.status =
        finished && program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    return outcome;
}

}  // namespace quelt::test::EveryRenderer
