/*
 * Keeps the list of registered items and answers for it on the bus. Registrations come in as D-Bus
 * calls and are appended under the mutex; the readers work on a copy from items().
 */
#include "TrayWatcher.h"

#include <QMutexLocker>

namespace vesk::test {

bool TrayWatcher::publish(QDBusConnection bus) {
    // The object is registered before the name, so whoever sees the name appear finds the object
    // there.
    return bus.isConnected() &&
           bus.registerObject(
               QString::fromLatin1(objectPath), this,
               QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties) &&
           bus.registerService(QString::fromLatin1(serviceName));
}

QStringList TrayWatcher::registered() const {
    QStringList out;
    for (const Item& item : items()) out.append(item.service + item.path);
    return out;
}

QStringList TrayWatcher::services() const {
    QStringList out;
    for (const Item& item : items()) out.append(item.service);
    return out;
}

QList<TrayWatcher::Item> TrayWatcher::items() const {
    QMutexLocker lock(&mutex_);
    return items_;
}

void TrayWatcher::RegisterStatusNotifierItem(const QString& serviceOrPath,
                                             const QDBusMessage& message) {
    Item item;
    if (serviceOrPath.startsWith(u'/')) {
        // A bare path names no connection, so the caller's unique bus name is used.
        item.service = message.service();
        item.path = serviceOrPath;
    } else {
        item.service = serviceOrPath;
        item.path = QStringLiteral("/StatusNotifierItem");
    }
    {
        // Unlocked again before onAdded runs, since a callback that called items() would otherwise
        // deadlock.
        QMutexLocker lock(&mutex_);
        items_.append(item);
    }
    if (onAdded) onAdded(item);
    emit StatusNotifierItemRegistered(item.service + item.path);
}

}  // namespace vesk::test
