// One gtest entry point for every test executable; the build picks the Qt
// application object the folder's tests need (0 core, 1 gui, 2 widgets).
#include <gtest/gtest.h>

#include <QCoreApplication>
#if QUELT_TEST_APP != 0
#include "QmlWarnings.h"
#endif
#if QUELT_TEST_APP == 1
#include <QGuiApplication>
#elif QUELT_TEST_APP == 2
#include <QApplication>
#endif

#include <clocale>

int main(int argc, char** argv) {
    // Tests run headless unless a runner (xvfb-run) says otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#if QUELT_TEST_APP == 1
    QGuiApplication app(argc, argv);
#elif QUELT_TEST_APP == 2
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    QCoreApplication::setOrganizationName(QStringLiteral("quelt-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("app.quelt.mac.tests"));
    ::testing::InitGoogleTest(&argc, argv);
#if QUELT_TEST_APP != 0
    // The programs with a GUI load QML: a QML or JavaScript warning fails
    // the test it came in.
    quelt::test::QmlWarnings::install();
    quelt::test::QmlWarnings::failTestsOnWarnings();
#endif
    int result = RUN_ALL_TESTS();
    // What the event loop does as it ends: the objects the last test handed
    // to deleteLater() go while the application still exists. Left alive, a
    // network manager keeps its thread running into the program's end, where
    // it can wake among destroyed statics.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#if QUELT_TEST_APP != 0
    if (result == 0 && quelt::test::QmlWarnings::warnedOutsideTests()) result = 1;
#endif
    return result;
}
