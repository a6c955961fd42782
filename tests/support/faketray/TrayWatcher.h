// org.kde.StatusNotifierWatcher as a desktop's panel runs it, with a tray
// host registered: items register with it by their bus name, or by their
// path on the caller's connection, and it keeps them in order. Written once
// for every test that needs a tray on its bus (the item's tests, the
// desktop of the end-to-end tests, the tray program of the screenshots).
// Its list is read from any thread.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace vesk::test {

class TrayWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered SCRIPTABLE true)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion SCRIPTABLE true)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registered SCRIPTABLE true)

public:
    struct Item {
        QString service;  // the bus name to call it by
        QString path;
    };

    // Called on the watcher's thread for each item that registers (a host
    // that draws them).
    std::function<void(const Item&)> onAdded;

    static constexpr auto serviceName = "org.kde.StatusNotifierWatcher";
    static constexpr auto objectPath = "/StatusNotifierWatcher";

    // Puts the watcher on `bus` under its well-known name; false when the
    // name is taken or the bus is gone.
    bool publish(QDBusConnection bus);

    // Read by every question of whether a host registered, which it counts.
    bool hostRegistered() const {
        ++hostQuestions_;
        return hostRegistered_;
    }
    int hostQuestions() const { return hostQuestions_; }
    // Whether it says a host registered (at first it does).
    void setHostRegistered(bool registered) { hostRegistered_ = registered; }
    int protocolVersion() const { return 0; }
    // "service/path" of each item, as panels list them.
    QStringList registered() const;
    // The bus names of the items, in the order they registered.
    QStringList services() const;
    QList<Item> items() const;

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& serviceOrPath,
                                                 const QDBusMessage& message);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& item);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString& item);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();
    Q_SCRIPTABLE void StatusNotifierHostUnregistered();

private:
    mutable QMutex mutex_;
    mutable std::atomic<int> hostQuestions_{0};
    std::atomic<bool> hostRegistered_{true};
    QList<Item> items_;
};

}  // namespace vesk::test
