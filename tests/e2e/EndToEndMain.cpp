// The whole-program test's entry point: the machine is made private before
// anything starts a thread, then the program's own start-up steps that come
// before the application object, then the tests.
#include "Isolation.h"
#include "OutputTee.h"
#include "QmlWarnings.h"
#include "ServiceWorld.h"

#include "desktop/AppIdentity.h"
#include "shell/AppLaunch.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <QtQml/qqmlextensionplugin.h>

#include <unistd.h>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    const QString skip = vesk::e2e::Isolation::enter(vesk::e2e::ServiceWorld::hosts());
    if (!skip.isEmpty()) {
        // Every test skips with the reason; nothing of the program starts.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QCoreApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }

    int code = 0;
    // The web helper writes to the error output it has from this process;
    // its QML or JavaScript warnings fail the run.
    auto output = std::make_unique<quelt::test::OutputTee>();
    {
        QApplication app(argc, argv);
        vesk::setUpApplication(app);
        QApplication::setQuitOnLastWindowClosed(false);
        vesk::chooseSceneGraph();
        // The program's QML runs in this process: a QML or JavaScript
        // warning fails the test it came in.
        quelt::test::QmlWarnings::install();
        quelt::test::QmlWarnings::failTestsOnWarnings();
        code = RUN_ALL_TESTS();
        if (code == 0 && quelt::test::QmlWarnings::warnedOutsideTests()) code = 1;
    }
    const QStringList warnings = quelt::test::QmlWarnings::inOutput(output->text());
    output.reset();
    for (const QString& warning : warnings)
        std::fprintf(stderr, "QML or JavaScript warning in the output: %s\n",
                     qUtf8Printable(warning));
    if (!warnings.isEmpty()) code = 1;
    // The display and the bus go after the application object; the
    // keychain's worker thread still holds the bus, so the process ends
    // without running static destructors after it.
    vesk::e2e::Isolation::end();
    std::fflush(nullptr);
    ::_exit(code);
}
