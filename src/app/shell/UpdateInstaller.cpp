/*
 * Decides when a ready update is installed: silently when the policy allows it, ahead of a
 * connect, or when the user agrees after a check. The constructor hooks both the updater and the
 * connection, and each new connection prompts a check. `applying_` marks a running installation
 * and stays set once `apply` reports that the program is ending. The coroutines here can outlast
 * their object, so they look at a QPointer after a wait before touching members.
 */
#include "UpdateInstaller.h"

#include "connection/AppConnection.h"
#include "update/UpdateLog.h"

#include "IdleTime.h"
#include "NotificationCenter.h"

#include <QDateTime>
#include <QPointer>

#include <utility>

namespace vesk {

UpdateInstaller::UpdateInstaller(std::unique_ptr<Updates> updater, AppConnection& connection,
                                 Parts parts, QObject* parent)
    : QObject(parent),
      updater_(std::move(updater)),
      connection_(connection),
      parts_(std::move(parts)) {
    QPointer<UpdateInstaller> self(this);
    updater_->onReady = [self] {
        if (self) self->maybeUpdate();
    };
    // Started only after `onReady` is set, so an update found at once is not missed.
    updater_->start();
    connection_.onConnected = [self] {
        if (self) self->updater_->checkSoon();
    };
    connection_.updateFirst = [self] { return self && self->updateFirst(); };
}

UpdateInstaller::~UpdateInstaller() = default;

bool UpdateInstaller::canAutoApply() const {
    return UpdatePolicy::canAutoApply(updater_->readyVersion(), updater_->applied());
}

void UpdateInstaller::maybeUpdate() {
    if (applying_) return;
    if (UpdatePolicy::silent(canAutoApply(), parts_.scene()) == UpdatePolicy::Silent::no) return;
    maybeUpdateTask();
}

QCoro::Task<void> UpdateInstaller::maybeUpdateTask() {
    QPointer<UpdateInstaller> self(this);
    if (UpdatePolicy::silent(canAutoApply(), parts_.scene()) == UpdatePolicy::Silent::whenIdle) {
        // Without an idle source the time counts as 0.0, as if the user had just been active.
        const double idle = parts_.idle ? co_await parts_.idle->seconds() : 0.0;
        if (!self || idle < UpdatePolicy::idleNeeded) co_return;
    }
    // The user may have opened a window while the idle time was read.
    if (applying_ ||
        UpdatePolicy::silent(canAutoApply(), parts_.scene()) == UpdatePolicy::Silent::no)
        co_return;
    applying_ = true;
    const bool ending = co_await updater_->apply(false);
    if (!self) co_return;
    if (!ending) applying_ = false;
}

bool UpdateInstaller::updateFirst() {
    // Set only for the connect repeated after a failed installation. It is used up here, and false
    // lets that connect go on instead of starting another installation.
    if (connectAfterUpdate_) {
        connectAfterUpdate_ = false;
        return false;
    }
    // A connect asked while an installation runs waits for its outcome.
    if (applying_) return true;
    if (!UpdatePolicy::beforeConnect(canAutoApply(), parts_.scene())) return false;
    updateFirstTask();
    return true;
}

// The installation is asynchronous: the connect that asked stops here and,
// when nothing was installed, is asked again and goes on.
QCoro::Task<void> UpdateInstaller::updateFirstTask() {
    QPointer<UpdateInstaller> self(this);
    applying_ = true;
    const bool ending = co_await updater_->apply(true);
    if (!self || ending) co_return;
    applying_ = false;
    qCInfo(updateLog, "обновление: не поставилось перед подключением");
    // The repeated connect asks `updateFirst` again; the flag makes it answer false once, which
    // breaks the loop of install, fail and connect.
    connectAfterUpdate_ = true;
    connection_.connect();
    // Cleared also when `connect` returned without asking, or a later connect would skip its
    // update.
    connectAfterUpdate_ = false;
}

QCoro::Task<void> UpdateInstaller::checkUpdates() {
    QPointer<UpdateInstaller> self(this);
    const std::optional<QString> failure = co_await updater_->check();
    if (!self) co_return;
    const std::optional<QString> ready = updater_->readyVersion();
    // The policy words the answer for each outcome: an update ready, a failed check, or nothing
    // new.
    const UpdatePolicy::Alert alert = UpdatePolicy::checked(ready, failure, updater_->current());
    if (!ready) {
        if (parts_.alert) parts_.alert(alert, [](int) {});
        co_return;
    }
    if (!parts_.alert) co_return;
    // The alert may be answered long after this coroutine has ended, so the callback carries its
    // own guarded pointer. Button 0 is the one that installs.
    parts_.alert(alert, [self](int button) {
        if (self && button == 0) self->applyAsked();
    });
}

QCoro::Task<void> UpdateInstaller::applyAsked() {
    QPointer<UpdateInstaller> self(this);
    applying_ = true;
    const bool ending = co_await updater_->apply(false);
    if (!self || ending) co_return;
    applying_ = false;
    // Unlike the silent path, a failure is shown here, because the user asked for the
    // installation.
    if (parts_.alert) parts_.alert(UpdatePolicy::notInstalled(parts_.downloadPage), [](int) {});
}

QCoro::Task<void> UpdateInstaller::tellUpdated(QString version) {
    if (!parts_.notifications) co_return;
    QPointer<platform::NotificationCenter> center(parts_.notifications);
    const auto status = co_await center->authorization();
    // Without permission the notice is dropped silently. The center is guarded by itself, as
    // nothing else of this object is used after the wait.
    if (!center || status != platform::NotificationCenter::Authorization::authorized) co_return;
    platform::NotificationRequest notice;
    notice.identifier = QString::fromLatin1(UpdatePolicy::noticeId);
    notice.title = UpdatePolicy::noticeTitle();
    notice.body = UpdatePolicy::noticeBody(version);
    notice.fireAt = QDateTime::currentDateTimeUtc();
    (void)co_await center->add(notice);
}

}  // namespace vesk
