// The whole-program test's entry point: the machine is made private before
// anything starts a thread, then the program's own start-up steps that come
// before the application object, then the tests.
#include "Isolation.h"
#include "ServiceWorld.h"

#include "desktop/AppIdentity.h"
#include "shell/WebHelper.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <QtQml/qqmlextensionplugin.h>

#include <unistd.h>
#include <cstdio>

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
    {
        // The program's windows with web content run in the web helper
        // built beside the program.
        vesk::WebHelper::useProgram(QStringLiteral(VESK_WEB_HELPER));
        QApplication app(argc, argv);
        vesk::setUpApplication(app);
        QApplication::setQuitOnLastWindowClosed(false);
        code = RUN_ALL_TESTS();
    }
    // The display and the bus go after the application object; the
    // keychain's worker thread still holds the bus, so the process ends
    // without running static destructors after it.
    vesk::e2e::Isolation::end();
    std::fflush(nullptr);
    ::_exit(code);
}
