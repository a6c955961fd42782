/*
 * Checks that setup names the application and that a raised SIGTERM ends the running Qt event
 * loop.
 */
#include "AppIdentity.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>

TEST(AppIdentity, NamesTheApplicationAndQuitsOnSignal) {
    vesk::setUpApplication(*QCoreApplication::instance());
    EXPECT_EQ(QCoreApplication::applicationName(), "app.quelt.mac");
    // Fires only once exec() is running; a quit before that would have no effect.
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    QTimer failsafe;
    bool timedOut = false;
    QObject::connect(&failsafe, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    // If the signal is caught but the loop runs on, this ends it after 5 s, so the test fails
    // rather than hangs.
    failsafe.start(5000);
    QCoreApplication::exec();
    EXPECT_FALSE(timedOut) << "SIGTERM should end the event loop";
}
