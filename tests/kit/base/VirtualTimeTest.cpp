/*
 * Checks that a sleep ends either when its time has passed or when its token is cancelled, on a
 * clock the test moves by hand and on the system's. A small coroutine sleeps and then logs its
 * outcome, so the log's order is the order of waking. It holds the sleeper and the log by
 * reference, so both have to outlive it.
 */
#include "base/VirtualTime.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

using namespace quelt;

namespace {

QCoro::Task<void> napThenRecord(Sleeper& sleeper, double seconds, CancelToken token,
                                QList<QString>& log, QString name) {
    const bool full = co_await sleeper.sleep(seconds, token);
    log.append(name + (full ? ":done" : ":cancelled"));
}

}  // namespace

TEST(VirtualTime, SleepersWakeInDeadlineOrderWhenTimeAdvances) {
    VirtualTime time;
    QList<QString> log;
    const QDateTime start = time.now();
    auto a = napThenRecord(time, 3.0, CancelToken::none(), log, "a");
    auto b = napThenRecord(time, 1.2, CancelToken::none(), log, "b");
    auto c = napThenRecord(time, 1.2, CancelToken::none(), log, "c");
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(time.sleepers(), 3u);
    // b and c share the 1.2 s deadline and wake in the order they fell asleep; a waits for 3 s.
    time.advance(1.2);
    EXPECT_EQ(log, (QList<QString>{"b:done", "c:done"}));
    time.advance(100);
    EXPECT_EQ(log, (QList<QString>{"b:done", "c:done", "a:done"}));
    // 1.2 s + 100 s: the clock goes the whole way asked, past the last deadline.
    EXPECT_EQ(start.msecsTo(time.now()), 101'200);
}

TEST(VirtualTime, CancelEndsAPauseEarly) {
    VirtualTime time;
    QList<QString> log;
    CancelToken token;
    auto t = napThenRecord(time, 60, token, log, "x");
    token.cancel();
    EXPECT_EQ(log, QList<QString>{"x:cancelled"});
    EXPECT_EQ(time.sleepers(), 0u);
    auto u = napThenRecord(time, 60, token, log, "y");  // already cancelled
    EXPECT_EQ(log.last(), "y:cancelled");
}

TEST(SystemSleeper, ElapsesAndCancels) {
    auto sleeper = Sleeper::system();
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(test::run(sleeper->sleep(0.05)));
    EXPECT_GE(timer.elapsed(), 45);

    CancelToken token;
    // Cancelled once the sleep has begun (the task starts at once).
    QTimer::singleShot(0, [token] { token.cancel(); });
    timer.restart();
    EXPECT_FALSE(test::run(sleeper->sleep(30, token)));
    // Far below the 30 s asked for, yet roomy enough for a slow machine.
    EXPECT_LT(timer.elapsed(), 20'000);
}
