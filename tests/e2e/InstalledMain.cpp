// The installed program's test: the machine is made private to it before
// anything starts a thread; the test itself is a program of the session
// beside the one under test (it owns the clipboard the person pastes from,
// and looks at the screen).
#include "Isolation.h"
#include "ServiceWorld.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <unistd.h>
#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    const QString skip = vesk::e2e::Isolation::enter(vesk::e2e::ServiceWorld::hosts());
    if (!skip.isEmpty()) {
        // Every test skips with the reason; nothing of the program starts.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }

    int code = 0;
    {
        QGuiApplication app(argc, argv);
        code = RUN_ALL_TESTS();
    }
    vesk::e2e::Isolation::end();
    std::fflush(nullptr);
    ::_exit(code);
}
