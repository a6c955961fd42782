// Local notifications: permission, scheduled requests and clicks. On this
// desktop the notifications are shown by the org.freedesktop.Notifications
// service, and the schedule is the application's own.
#pragma once

#include "NotificationRequest.h"

#include "base/Clock.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <memory>

namespace vesk::platform {

class NotificationCenter : public QObject {
    Q_OBJECT

public:
    enum class Authorization { notDetermined, denied, authorized, provisional, ephemeral };
    Q_ENUM(Authorization)

    using QObject::QObject;

    virtual QCoro::Task<Authorization> authorization() = 0;
    // Asks for alerts and sounds; true when granted.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // Schedules a request (one with the same identifier is replaced); false
    // when it could not be kept.
    virtual QCoro::Task<bool> add(NotificationRequest request) = 0;
    virtual void removeAllPending() = 0;
    virtual QList<NotificationRequest> pending() const = 0;

signals:
    // The user clicked a shown notification.
    void activated(const NotificationRequest& request);
};

// org.freedesktop.Notifications, with the pending requests kept in a file
// (0600) and delivered by the wall clock, so a suspend or a restart loses
// none; one overdue by more than `lateness` is dropped.
class DesktopNotificationCenter final : public NotificationCenter {
    Q_OBJECT

public:
    DesktopNotificationCenter(QString pendingFile,
                              std::shared_ptr<quelt::Clock> clock = quelt::Clock::system(),
                              QDBusConnection bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);

    QCoro::Task<Authorization> authorization() override;
    QCoro::Task<bool> requestAuthorization() override;
    QCoro::Task<bool> add(NotificationRequest request) override;
    void removeAllPending() override;
    QList<NotificationRequest> pending() const override { return pending_; }

    // Shows what is due now; run by the timer, and at once when made.
    void deliverDue();

    static constexpr auto service = "org.freedesktop.Notifications";
    static constexpr double lateness = 6 * 3600;

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);

private:
    void save() const;
    void arm();
    void show(const NotificationRequest& request);

    QString file_;
    std::shared_ptr<quelt::Clock> clock_;
    QDBusConnection bus_;
    QList<NotificationRequest> pending_;
    QHash<uint, NotificationRequest> shown_;
    QTimer timer_;
};

}  // namespace vesk::platform
