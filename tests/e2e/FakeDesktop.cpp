/*
 * Plays the session bus's tray host and notification service for the tests, on a worker thread
 * with its own event loop. The constructor builds both services on that thread and waits for the
 * result, so later calls find them in place. Clicks are queued to the thread, while recorded
 * notifications are read from the caller's thread under a lock. The destructor takes the services
 * down on the thread that made them before stopping it.
 */
#include "FakeDesktop.h"

#include "TrayWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace vesk::e2e {

// org.freedesktop.Notifications as the program's notification centre uses it.
class Notifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<FakeDesktop::Notification> shown() const {
        QMutexLocker lock(&mutex_);
        return shown_;
    }

public slots:
    // Runs on the worker thread while a test may be in shown(), hence the lock. The id is the new
    // count, so the first is 1 and none is 0. The replaced id is ignored: an update is recorded as
    // another entry.
    uint Notify(const QString& app, uint, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int) {
        QMutexLocker lock(&mutex_);
        shown_.append({app, summary, body});
        return uint(shown_.size());
    }
    void CloseNotification(uint) {}
    QStringList GetCapabilities() { return {u"body"_s, u"actions"_s}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion) {
        vendor = u"vesk-e2e"_s;
        version = u"1"_s;
        protocolVersion = u"1.2"_s;
        return u"fake"_s;
    }

private:
    mutable QMutex mutex_;
    QList<FakeDesktop::Notification> shown_;
};

class DesktopServices : public QObject {
public:
    // A named connection is separate from the one sessionBus() shares across the process.
    DesktopServices()
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"e2e-desktop"_s)) {}
    ~DesktopServices() override { QDBusConnection::disconnectFromBus(u"e2e-desktop"_s); }

    bool registerAll() {
        const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties;
        // The object goes up before its name, so whoever sees the name can already call it.
        return watcher.publish(bus) &&
               bus.registerObject(u"/org/freedesktop/Notifications"_s, &notifications, exported) &&
               bus.registerService(u"org.freedesktop.Notifications"_s);
    }

    void click() {
        const QList<test::TrayWatcher::Item> items = watcher.items();
        if (items.isEmpty()) return;
        QDBusMessage call =
            QDBusMessage::createMethodCall(items.last().service, items.last().path,
                                           u"org.kde.StatusNotifierItem"_s, u"Activate"_s);
        // Activate takes the click's screen position, x then y.
        call << 640 << 24;
        bus.send(call);
    }

    QDBusConnection bus;
    test::TrayWatcher watcher;
    Notifications notifications;
};

FakeDesktop::FakeDesktop() {
    thread_.setObjectName(u"fake desktop"_s);
    anchor_ = new QObject;
    anchor_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        anchor_,
        [this] {
            // Created here, not in the constructor's own thread, so the QObjects belong to the
            // worker and their calls are served there.
            services_ = new DesktopServices;
            ready_ = services_->registerAll();
        },
        Qt::BlockingQueuedConnection);
}

FakeDesktop::~FakeDesktop() {
    // Needs the event loop still running, so it precedes quit(); clicks queued earlier run first.
    QMetaObject::invokeMethod(
        anchor_, [this] { delete services_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete anchor_;
}

bool FakeDesktop::isReady() const {
    return ready_;
}

QStringList FakeDesktop::trayItems() const {
    return services_->watcher.services();
}

void FakeDesktop::clickTrayItem() {
    // Returns before the click is sent, so callers wait for its effect.
    QMetaObject::invokeMethod(anchor_, [this] { services_->click(); });
}

QList<FakeDesktop::Notification> FakeDesktop::notifications() const {
    return services_->notifications.shown();
}

}  // namespace vesk::e2e

#include "FakeDesktop.moc"
