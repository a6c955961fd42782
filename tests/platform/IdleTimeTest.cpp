#include "IdleTime.h"

#include "PrivateBus.h"
#include "TestSupport.h"

#include <QtCore/qtestsupport_core.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>

using namespace vesk::platform;
using namespace Qt::StringLiterals;

namespace {

class FakeMutter : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public:
    quint64 ms = 0;
public Q_SLOTS:
    quint64 GetIdletime() { return ms; }
};

// The idle monitor on its own bus connection, as the desktop would run it.
// Tests share one session bus: the name is queued for until it is ours.
class Monitor {
public:
    Monitor() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-mutter"_s)) {
        bus_.registerObject(u"/org/gnome/Mutter/IdleMonitor/Core"_s, &fake,
                            QDBusConnection::ExportAllSlots);
        const QString name = QString::fromLatin1(DesktopIdleTime::mutterService);
        bus_.interface()->registerService(name, QDBusConnectionInterface::QueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
        registered = QTest::qWaitFor(
            [&] { return bus_.interface()->serviceOwner(name).value() == bus_.baseService(); },
            60000);
    }
    ~Monitor() {
        bus_.unregisterService(QString::fromLatin1(DesktopIdleTime::mutterService));
        bus_.unregisterObject(u"/org/gnome/Mutter/IdleMonitor/Core"_s);
        QDBusConnection::disconnectFromBus(u"fake-mutter"_s);
    }
    FakeMutter fake;
    bool registered = false;

private:
    QDBusConnection bus_;
};

TEST(IdleTime, ReadsTheDesktopsIdleMonitor) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    Monitor monitor;
    ASSERT_TRUE(monitor.registered);
    DesktopIdleTime idle;
    monitor.fake.ms = 601'500;
    EXPECT_DOUBLE_EQ(quelt::test::run(idle.seconds()), 601.5);
    monitor.fake.ms = 0;
    EXPECT_DOUBLE_EQ(quelt::test::run(idle.seconds()), 0.0);
}

TEST(IdleTime, WithoutAMonitorTheUserIsNeverIdle) {
    // No bus at all, and a bus where nobody answers. The bus is the test's
    // own: on the shared session bus another test's monitor may appear at
    // any moment.
    DesktopIdleTime none(QDBusConnection(u"not connected"_s));
    EXPECT_EQ(quelt::test::run(none.seconds()), 0.0);
    vesk::test::PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "the test's bus did not start";
    DesktopIdleTime idle(bus.connection(u"no-monitor"_s));
    EXPECT_EQ(quelt::test::run(idle.seconds()), 0.0);
}

}  // namespace

#include "IdleTimeTest.moc"
