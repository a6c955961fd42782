// The installed program's test: the test itself is a program of the session
// beside the one under test (it owns the clipboard the person pastes from,
// and looks at the screen).
#include "IsolatedRun.h"

int main(int argc, char** argv) {
    return vesk::e2e::runIsolated(argc, argv, [](int& count, char** arguments) {
        QGuiApplication app(count, arguments);
        return RUN_ALL_TESTS();
    });
}
