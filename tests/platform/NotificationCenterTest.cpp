// The desktop notification centre against a notification service started by
// the test on a message bus of the test's own.
#include "NotificationCenter.h"

#include "PrivateBus.h"
#include "TestSupport.h"

#include "base/VirtualTime.h"

#include <QtCore/qtestsupport_core.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace vesk::platform;
using vesk::test::PrivateBus;

namespace {

// org.freedesktop.Notifications as far as the centre uses it.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString app, summary, body;
        QStringList actions;
    };
    QList<Shown> shown;

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap&, int) {
        shown.append({app, summary, body, actions});
        return uint(shown.size() + 100);
    }
    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion) {
        vendor = u"test"_s;
        version = u"1"_s;
        protocolVersion = u"1.2"_s;
        return u"fake"_s;
    }
};

// The service on its own bus connection, as another process would be.
class Service {
public:
    explicit Service(PrivateBus& bus) : bus_(bus.connection(u"fake-notifications"_s)) {
        bus_.registerObject(u"/org/freedesktop/Notifications"_s, &fake,
                            QDBusConnection::ExportAllSlots);
        registered = bus_.registerService(u"org.freedesktop.Notifications"_s);
    }
    ~Service() {
        bus_.unregisterService(u"org.freedesktop.Notifications"_s);
        bus_.unregisterObject(u"/org/freedesktop/Notifications"_s);
    }
    void click(uint id, const QString& action = u"default"_s) {
        QDBusMessage signal =
            QDBusMessage::createSignal(u"/org/freedesktop/Notifications"_s,
                                       u"org.freedesktop.Notifications"_s, u"ActionInvoked"_s);
        signal << id << action;
        bus_.send(signal);
    }
    FakeNotifications fake;
    bool registered = false;

private:
    QDBusConnection bus_;
};

NotificationRequest request(const QString& id, const QDateTime& at,
                            std::optional<qint64> title = 5) {
    return {id, u"Тайтл <b>"_s, u"Серия 3 & <i>финал</i>"_s, u"releases"_s, title, at};
}

// Waits, without a pause, until the notification service has taken every
// call the centre sent and the centre every message the service sent: a
// bus keeps the order of one connection's messages, and the centre's
// authorization is a call and its answer on the centre's connection.
NotificationCenter::Authorization settled(NotificationCenter& center) {
    return quelt::test::run(center.authorization());
}

}  // namespace

TEST(NotificationRequest, PendingFileReader) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    const QList<NotificationRequest> requests{request(u"rel-1"_s, at),
                                              request(u"rel-2"_s, at.addSecs(60), std::nullopt)};
    EXPECT_EQ(NotificationRequest::readPending(NotificationRequest::writePending(requests)),
              requests);
    struct Case {
        QByteArray file;
        qsizetype count;
    };
    const Case cases[] = {
        {"", 0},
        {"[]", 0},
        {R"({"pending":{}})", 0},
        {R"({"pending":[1,{"id":"a","title":"t","body":"b","thread":"r","fireAt":1e3}]})", 1},
        {R"({"pending":[{"id":"a","title":"t","body":"b","thread":"r","fireAt":1.5}]})", 0},
        {R"({"pending":[{"id":"a","title":"t","body":"b","thread":"r","fireAt":1e300}]})", 0},
        {R"({"pending":[{"id":"a","title":"t","body":"b","thread":"r","fireAt":0,"titleId":"5"}]})",
         0},
        {R"({"pending":[{"id":"a","title":"t","body":"b","fireAt":0}]})", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotificationRequest::readPending(c.file).size(), c.count) << c.file.toStdString();
}

TEST(DesktopNotificationCenter, PermissionFollowsTheService) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QTemporaryDir dir;
    auto time = std::make_shared<quelt::VirtualTime>();
    DesktopNotificationCenter center(dir.filePath(u"pending.json"_s), time,
                                     bus.connection(u"center"_s));
    EXPECT_EQ(quelt::test::run(center.authorization()),
              NotificationCenter::Authorization::notDetermined);
    Service service(bus);
    ASSERT_TRUE(service.registered);
    EXPECT_EQ(quelt::test::run(center.authorization()),
              NotificationCenter::Authorization::authorized);
    EXPECT_TRUE(quelt::test::run(center.requestAuthorization()));
}

TEST(DesktopNotificationCenter, DeliversOnTimeAndSurvivesARestart) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    Service service(bus);
    ASSERT_TRUE(service.registered);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"state/pending.json"_s);
    auto time = std::make_shared<quelt::VirtualTime>();
    const QDateTime start = time->now();
    {
        DesktopNotificationCenter center(file, time, bus.connection(u"center"_s));
        EXPECT_TRUE(quelt::test::run(center.add(request(u"rel-1"_s, start.addSecs(600)))));
        EXPECT_TRUE(quelt::test::run(center.add(request(u"rel-2"_s, start.addSecs(3 * 3600)))));
        EXPECT_TRUE(quelt::test::run(center.add(request(u"rel-3"_s, start.addSecs(9 * 3600)))));
        EXPECT_EQ(center.pending().size(), 3);
        EXPECT_TRUE(service.fake.shown.isEmpty());
    }
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFile::permissions(file) & others);
    EXPECT_TRUE(QFile::permissions(file) & QFileDevice::WriteOwner);

    // The computer was off for 10 hours: one reminder is 9 h 50 min late and
    // dropped, one 7 h late and dropped, one an hour late and shown.
    time->setWall(start.addSecs(10 * 3600));
    DesktopNotificationCenter restarted(file, time, bus.connection(u"center"_s));
    EXPECT_TRUE(restarted.pending().isEmpty());
    // A round trip on the centre's own connection: every reminder the
    // restart showed was sent ahead of it.
    ASSERT_EQ(settled(restarted), NotificationCenter::Authorization::authorized);
    ASSERT_EQ(service.fake.shown.size(), 1);
    EXPECT_EQ(service.fake.shown.first().summary, u"Тайтл <b>"_s);
    EXPECT_EQ(service.fake.shown.first().body, u"Серия 3 &amp; &lt;i&gt;финал&lt;/i&gt;"_s);
    EXPECT_EQ(service.fake.shown.first().actions, (QStringList{u"default"_s, u"Открыть"_s}));
}

TEST(DesktopNotificationCenter, AClickReportsTheRequest) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    Service service(bus);
    ASSERT_TRUE(service.registered);
    QTemporaryDir dir;
    auto time = std::make_shared<quelt::VirtualTime>();
    DesktopNotificationCenter center(dir.filePath(u"pending.json"_s), time,
                                     bus.connection(u"center"_s));
    QList<NotificationRequest> activated;
    QObject::connect(&center, &NotificationCenter::activated,
                     [&](const NotificationRequest& r) { activated.append(r); });
    quelt::test::run(center.add(request(u"rel-7"_s, time->now().addSecs(60), 77)));
    time->setWall(time->now().addSecs(61));
    center.deliverDue();
    // The service's answer naming the shown reminder is back ahead of the
    // round trip's, so the clicks below find it.
    ASSERT_EQ(settled(center), NotificationCenter::Authorization::authorized);
    ASSERT_EQ(service.fake.shown.size(), 1);
    service.click(101, u"other"_s);
    service.click(999);
    service.click(101);
    // The clicks went out ahead of the service's answer to the round trip:
    // each has reached the centre once it is back.
    ASSERT_EQ(settled(center), NotificationCenter::Authorization::authorized);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.first().titleId, 77);

    center.removeAllPending();
    EXPECT_TRUE(center.pending().isEmpty());
}

#include "NotificationCenterTest.moc"
