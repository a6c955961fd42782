// The whole-program test's entry point: the machine is made private before
// anything starts a thread, then the program's own start-up steps that come
// before the application object, then the tests.
#include "IsolatedRun.h"
#include "OutputTee.h"
#include "QmlWarnings.h"

#include "desktop/AppIdentity.h"
#include "shell/AppLaunch.h"

#include <QApplication>

#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

int main(int argc, char** argv) {
    return vesk::e2e::runIsolated(argc, argv, [](int& count, char** arguments) {
        int code = 0;
        // The web helper writes to the error output it has from this
        // process; its QML or JavaScript warnings fail the run.
        auto output = std::make_unique<quelt::test::OutputTee>();
        {
            QApplication app(count, arguments);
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
        return warnings.isEmpty() ? code : 1;
    });
}
