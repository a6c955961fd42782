// The entry point the whole-program tests share: the machine is made
// private to them before anything starts a thread; where it cannot be, every
// test skips with the reason and nothing of the program starts.
#pragma once

#include "Isolation.h"
#include "ServiceWorld.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <unistd.h>
#include <cstdio>

namespace vesk::e2e {

// `run(argc, argv)` makes the application object and runs the tests;
// its answer is the program's.
template <typename Run>
int runIsolated(int argc, char** argv, Run&& run) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    const QString skip = Isolation::enter(ServiceWorld::hosts());
    if (!skip.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    const int code = run(argc, argv);
    // The display and the bus go after the application object; a worker
    // thread may still hold the bus (the keychain's), so the process ends
    // without running static destructors after it.
    Isolation::end();
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace vesk::e2e
