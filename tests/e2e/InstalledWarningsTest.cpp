// Run last of the installed program's tests: what all of them made the
// programs print.
#include "InstalledSession.h"

#include "QmlWarnings.h"

namespace vesk::e2e {
namespace {

// Whatever the steps above did, neither program printed or logged a
// warning of its QML or its scripts (a line naming a .qml or .js file of
// the program).
TEST_F(Installed, NeitherProgramPrintedAQmlOrScriptWarning) {
    const QByteArray said = session->output + programLog();
    EXPECT_EQ(quelt::test::QmlWarnings::inOutput(said), QStringList());
    // Nor the web engine's start-up report, nor Qt's complaints about the web
    // engine's own types: nobody asked for Qt's logging.
    for (const QByteArray& dump : {QByteArray("qt.webenginecontext"), QByteArray("Init Parameters"),
                                   QByteArray("You should not use it as a QML type")})
        EXPECT_FALSE(said.contains(dump)) << dump.constData();
}

}  // namespace
}  // namespace vesk::e2e
