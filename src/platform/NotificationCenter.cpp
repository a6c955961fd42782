/*
 * Keeps scheduled notifications in a file and shows them over D-Bus once the clock reaches their
 * time. add() and removeAllPending() change the list in memory, write it out and set one
 * single-shot timer again; the timer runs deliverDue(), which takes the due requests off the list
 * and shows them. A shown request is then held under the id the service gave it, until a click
 * emits it or the service reports it closed.
 */
#include "NotificationCenter.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <QCoro/QCoroSignal>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesk::platform {

namespace {

constexpr auto path = "/org/freedesktop/Notifications";

// The longest wait between two looks at the clock: a computer that slept
// past a reminder shows it within this time of waking.
constexpr qint64 longestWaitMs = 60'000;

// Waits without blocking the event loop. Both arguments are taken by value because the coroutine
// may outlive the caller's own. After ten seconds without an answer the call ends in an error
// reply, so the wait is bounded.
QCoro::Task<QDBusMessage> send(QDBusConnection bus, QDBusMessage call) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10'000));
    if (!watcher->isFinished()) co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher->reply();
    watcher->deleteLater();
    co_return reply;
}

}  // namespace

DesktopNotificationCenter::DesktopNotificationCenter(QString pendingFile,
                                                     std::shared_ptr<quelt::Clock> clock,
                                                     QDBusConnection bus, QObject* parent)
    : NotificationCenter(parent),
      file_(std::move(pendingFile)),
      clock_(std::move(clock)),
      bus_(std::move(bus)) {
    QFile file(file_);
    if (file.open(QIODevice::ReadOnly))
        pending_ = NotificationRequest::readPending(file.read(4 * 1024 * 1024));
    const QString iface = QString::fromLatin1(service);
    bus_.connect(iface, QString::fromLatin1(path), iface, u"ActionInvoked"_s, this,
                 SLOT(actionInvoked(uint, QString)));
    // The slots are connected by signature text, so their parameter types must match the D-Bus
    // signals. Both connections come before deliverDue() below, which may show overdue requests at
    // once.
    bus_.connect(iface, QString::fromLatin1(path), iface, u"NotificationClosed"_s, this,
                 SLOT(closed(uint, uint)));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &DesktopNotificationCenter::deliverDue);
    deliverDue();
}

QCoro::Task<NotificationCenter::Authorization> DesktopNotificationCenter::authorization() {
    // The desktop has no permission of its own: notifications are allowed
    // whenever a notification service runs.
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                       QString::fromLatin1(service), u"GetServerInformation"_s);
    // An error reply, from a missing service or a timeout, gives notDetermined, so a later call
    // can still find the service.
    const QDBusMessage reply = co_await send(bus_, call);
    co_return reply.type() == QDBusMessage::ReplyMessage ? Authorization::authorized
                                                         : Authorization::notDetermined;
}

QCoro::Task<bool> DesktopNotificationCenter::requestAuthorization() {
    co_return co_await authorization() == Authorization::authorized;
}

QCoro::Task<bool> DesktopNotificationCenter::add(NotificationRequest request) {
    pending_.removeIf(
        [&](const NotificationRequest& r) { return r.identifier == request.identifier; });
    pending_.append(std::move(request));
    // arm() looks only at the first entry, so the earliest must stand there; requests with equal
    // times keep the order they were added in.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const NotificationRequest& a, const NotificationRequest& b) {
                         return a.fireAt < b.fireAt;
                     });
    save();
    // A request already due is shown now; otherwise this just sets the timer for the new first
    // entry.
    deliverDue();
    co_return true;
}

void DesktopNotificationCenter::removeAllPending() {
    pending_.clear();
    save();
    arm();
}

void DesktopNotificationCenter::deliverDue() {
    const QDateTime now = clock_->now();
    QList<NotificationRequest> due;
    QList<NotificationRequest> later;
    for (const NotificationRequest& request : std::as_const(pending_))
        (request.fireAt <= now ? due : later).append(request);
    if (!due.isEmpty()) {
        // The shortened list is saved before anything is shown, so a crash in between cannot show
        // a request again after a restart.
        pending_ = later;
        save();
        // Lateness is 21600 seconds: a request for 10:00 seen at 15:59 is shown, one seen at 16:01
        // is dropped.
        for (const NotificationRequest& request : due)
            if (request.fireAt.secsTo(now) <= qint64(lateness)) show(request);
    }
    arm();
}

void DesktopNotificationCenter::arm() {
    timer_.stop();
    if (pending_.isEmpty()) return;
    // With the first request 90 seconds away the timer fires after 60, deliverDue() finds nothing
    // and sets it for the other 30. A time already past gives 0, and the upper bound keeps the
    // cast to int in range.
    const qint64 wait =
        std::clamp<qint64>(clock_->now().msecsTo(pending_.first().fireAt), 0, longestWaitMs);
    timer_.start(int(wait));
}

void DesktopNotificationCenter::show(const NotificationRequest& request) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                       QString::fromLatin1(service), u"Notify"_s);
    // The body may be read as markup by the notification service: the
    // texts come from the service's release names, so they are escaped.
    call << u"Vesk"_s << uint(0) << QString() << request.title << request.body.toHtmlEscaped()
         << QStringList{u"default"_s, u"Открыть"_s}
         << QVariantMap{{u"desktop-entry"_s, u"app.quelt.mac"_s},
                        {u"category"_s, u"x-vesk.release"_s}}
         << int(-1);
    // The lambda holds its own copy of the request, since the reference points into deliverDue()'s
    // local list, gone by the time the reply comes.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isValid()) shown_.insert(reply.value(), request);
    });
}

void DesktopNotificationCenter::actionInvoked(uint id, const QString& action) {
    if (action != u"default") return;
    const auto found = shown_.constFind(id);
    if (found == shown_.constEnd()) return;
    // Copied and erased before the signal: erasing ends the iterator, and a repeated action finds
    // nothing to emit. Ids of other programs' notifications were turned away above.
    const NotificationRequest request = *found;
    shown_.erase(found);
    emit activated(request);
}

void DesktopNotificationCenter::closed(uint id, uint) {
    shown_.remove(id);
}

void DesktopNotificationCenter::save() const {
    const QFileInfo info(file_);
    QDir().mkpath(info.absolutePath());
    // QSaveFile writes a temporary file and replaces the old one on commit, so a failed write
    // leaves the last good list in place.
    QSaveFile file(file_);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(NotificationRequest::writePending(pending_));
    if (file.commit())
        QFile::setPermissions(file_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace vesk::platform
