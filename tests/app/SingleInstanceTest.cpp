/*
 * Checks how launches of the program share one session bus name: the holder receives the links of
 * later launches through onOpen, and a relaunch may queue for the name. One test starts the real
 * program as a second process, one calls Open directly, and one plays the other launch over a
 * second bus connection. A test claims the name first and sets onOpen before anything is sent,
 * then runs the event loop before looking at the result.
 */
#include "shell/SingleInstance.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

using namespace vesk;
using namespace Qt::StringLiterals;

namespace {

// Several passes, so that work posted by one pass runs in the next. It does not wait for messages
// still on their way.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The tests run on the private session bus of tools/test-session.sh.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    }
    // The session connection outlives each test, so a name left registered would still be held
    // when the next one claims it.
    void TearDown() override {
        QDBusConnection::sessionBus().unregisterService(
            QString::fromLatin1(SingleInstance::serviceName));
    }
};

TEST_F(SingleInstanceTest, ASecondLaunchForwardsItsUrlsAndEnds) {
    SingleInstance first;
    ASSERT_TRUE(first.claim(false));
    // Empty optional means onOpen never ran, which differs from a call with an empty list.
    std::optional<QStringList> got;
    first.onOpen = [&got](const QStringList& urls) { got = urls; };

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&second, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that fails to start emits no finished signal, so the loop needs this one to end
    // early.
    QObject::connect(&second, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    second.start(QStringLiteral(VESK_PROGRAM),
                 {u"quelt://add?url=https://a.test/sub/1"_s, u"--connect"_s,
                  u"file:///etc/passwd"_s, u"vesk://t/7"_s});
    // The first program answers while the second waits for it.
    loop.exec();
    ASSERT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    settle();
    ASSERT_TRUE(got);
    // The option and the file link are dropped; the other two keep their order.
    EXPECT_EQ(*got, (QStringList{u"quelt://add?url=https://a.test/sub/1"_s, u"vesk://t/7"_s}));
}

TEST_F(SingleInstanceTest, TheReceiverChecksWhatItIsHanded) {
    SingleInstance first;
    ASSERT_TRUE(first.claim(false));
    std::optional<QStringList> got;
    first.onOpen = [&got](const QStringList& urls) { got = urls; };
    first.Open({u"--connect"_s, u"http://a.test/"_s, u"vesk://t/1"_s,
                u"vesk://"_s + QString(20'000, u'a')});
    settle();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, QStringList{u"vesk://t/1"_s});
    // Nothing left: the other launch only asked to be shown.
    first.Open({u"--connect"_s});
    settle();
    // The list held one link before, so an empty one proves that onOpen ran again.
    EXPECT_TRUE(got->isEmpty());
}

TEST_F(SingleInstanceTest, OnlyOneHoldsTheNameButAnUpdateWaitsInLine) {
    SingleInstance first;
    ASSERT_TRUE(first.claim(false));
    // Bus names belong to connections, so a rival in this process needs a connection of its own.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"other"_s);
    {
        SingleInstance second(other);
        EXPECT_FALSE(second.claim(false));
        // The relaunched program after an update queues behind the old one.
        SingleInstance updated(other);
        // True here although the first still owns the name: a place in the queue is enough.
        EXPECT_TRUE(updated.claim(true));
        QDBusConnection::sessionBus().unregisterService(
            QString::fromLatin1(SingleInstance::serviceName));
        settle();
        // The bus hands the name on to the one waiting in line.
        for (int i = 0; i < 50; ++i) {
            if (QDBusConnection::sessionBus().interface()->serviceOwner(
                    QString::fromLatin1(SingleInstance::serviceName)) == other.baseService())
                break;
            settle();
        }
        EXPECT_EQ(QDBusConnection::sessionBus()
                      .interface()
                      ->serviceOwner(QString::fromLatin1(SingleInstance::serviceName))
                      .value(),
                  other.baseService());
        // TearDown releases the name only on the default session connection, not on this one.
        other.unregisterService(QString::fromLatin1(SingleInstance::serviceName));
    }
    QDBusConnection::disconnectFromBus(u"other"_s);
}

}  // namespace
