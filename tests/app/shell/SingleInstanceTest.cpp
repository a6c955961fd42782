#include "shell/SingleInstance.h"

#include "TestSupport.h"
#include "Wait.h"

#include <QtCore/qtestsupport_core.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

using namespace vesk;
using namespace Qt::StringLiterals;

namespace {

using quelt::test::settle;

QString owner(const QString& name) {
    return QDBusConnection::sessionBus().interface()->serviceOwner(name).value();
}

// Starts the program with `arguments` and waits, at most a minute, for it
// to end.
void runToEnd(QProcess& program, const QStringList& arguments) {
    QEventLoop loop;
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&program, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    program.start(QStringLiteral(VESK_PROGRAM), arguments);
    if (program.state() != QProcess::NotRunning) loop.exec();
}

// The tests run on the private session bus of tools/test-session.sh, side by
// side with other tests: each uses a name of its own, except the one that
// starts the program, which waits in line for the program's name.
class SingleInstanceTest : public ::testing::Test {
protected:
    QString name = u"app.quelt.test.i%1"_s.arg(QCoreApplication::applicationPid());
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    }
    // The program's own name, held as the running program holds it (queued
    // like a relaunch after an update, then holding it); what a later
    // launch hands it lands in `handed`.
    std::unique_ptr<SingleInstance> holdProgramName(std::optional<QStringList>& handed) {
        name = QString::fromLatin1(SingleInstance::serviceName);
        QDBusConnection bus = QDBusConnection::sessionBus();
        auto first = std::make_unique<SingleInstance>(bus, name);
        EXPECT_TRUE(first->claim(true));
        EXPECT_TRUE(QTest::qWaitFor([&] { return owner(name) == bus.baseService(); }, 60'000));
        first->onOpen = [&handed](const QStringList& urls) { handed = urls; };
        return first;
    }
    void TearDown() override { QDBusConnection::sessionBus().unregisterService(name); }
};

TEST_F(SingleInstanceTest, ASecondLaunchForwardsItsUrlsAndEnds) {
    std::optional<QStringList> got;
    const auto first = holdProgramName(got);
    ASSERT_FALSE(HasFailure());

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The first program answers while the second waits for it.
    runToEnd(second, {u"quelt://add?url=https://a.test/sub/1"_s, u"--connect"_s,
                      u"file:///etc/passwd"_s, u"vesk://t/7"_s});
    ASSERT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    settle();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (QStringList{u"quelt://add?url=https://a.test/sub/1"_s, u"vesk://t/7"_s}));
}

// A launch at a terminal with neither display nor bus finds the running
// program through the session a headless run wrote down, hands it its
// links and ends; with nothing written down it says so and ends with 1.
TEST_F(SingleInstanceTest, ALaunchWithoutADisplayHandsOverThroughTheRecordedSession) {
    std::optional<QStringList> got;
    const auto first = holdProgramName(got);
    ASSERT_FALSE(HasFailure());

    QTemporaryDir runtime;
    QProcessEnvironment terminal;
    terminal.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
    terminal.insert(u"HOME"_s, runtime.path());
    terminal.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    const auto launch = [&] {
        QProcess second;
        second.setProcessEnvironment(terminal);
        runToEnd(second, {u"quelt://add?url=https://a.test/sub/9"_s});
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit) << "never an abort";
        return std::pair{second.exitCode(), QString::fromUtf8(second.readAllStandardError())};
    };

    const auto [alone, said] = launch();
    EXPECT_EQ(alone, 1);
    EXPECT_EQ(said.count(u'\n'), 1) << said.toStdString();
    settle();
    EXPECT_FALSE(got);

    const QString folder = runtime.filePath(u"app.quelt.mac"_s);
    ASSERT_TRUE(QDir().mkdir(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile record(folder + u"/session"_s);
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write("DISPLAY=:1234\nDBUS_SESSION_BUS_ADDRESS=" + qgetenv("DBUS_SESSION_BUS_ADDRESS") +
                 "\n");
    record.close();
    const auto [handed, words] = launch();
    EXPECT_EQ(handed, 0) << words.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 10'000));
    EXPECT_EQ(got.value_or(QStringList()), QStringList{u"quelt://add?url=https://a.test/sub/9"_s});
}

TEST_F(SingleInstanceTest, TheReceiverChecksWhatItIsHanded) {
    SingleInstance first(QDBusConnection::sessionBus(), name);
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
    EXPECT_TRUE(got->isEmpty());
}

TEST_F(SingleInstanceTest, OnlyOneHoldsTheNameButAnUpdateWaitsInLine) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    SingleInstance first(bus, name);
    ASSERT_TRUE(first.claim(false));
    ASSERT_EQ(owner(name), bus.baseService());
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"other"_s);
    {
        SingleInstance second(other, name);
        EXPECT_FALSE(second.claim(false));
        // The relaunched program after an update queues behind the old one
        // and gets the name when the old one goes.
        SingleInstance updated(other, name);
        EXPECT_TRUE(updated.claim(true));
        EXPECT_EQ(owner(name), bus.baseService());
        bus.unregisterService(name);
        EXPECT_TRUE(QTest::qWaitFor([&] { return owner(name) == other.baseService(); }, 10'000));
        other.unregisterService(name);
    }
    QDBusConnection::disconnectFromBus(u"other"_s);
}

}  // namespace
