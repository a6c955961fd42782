/*
 * Runs a TrayWatcher on a thread of its own and steers it from the test's thread. The watcher is
 * created, used and destroyed in work posted to anchor_, an object that lives on that thread, so
 * watcher_ needs no lock. Most calls wait for their work to finish; click() does not. hold()
 * blocks the thread inside such a piece of work until resume() releases it.
 */
#include "TrayPanel.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace vesk::test {

TrayPanel::TrayPanel(QString address, QString name)
    : address_(std::move(address)), name_(std::move(name)), anchor_(new QObject) {
    thread_.setObjectName(QStringLiteral("tray panel"));
    anchor_->moveToThread(&thread_);
    thread_.start();
}

TrayPanel::~TrayPanel() {
    // A held thread would never run the work stop() waits for, so it is released first. The
    // watcher must also go while its thread still runs events.
    resume();
    stop();
    thread_.quit();
    thread_.wait();
    delete anchor_;
}

template <class Work>
void TrayPanel::onThread(Work&& work) const {
    // Blocks until the work is done, which lets callers capture locals by reference. Called from
    // thread_ itself, it would deadlock.
    QMetaObject::invokeMethod(anchor_, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

bool TrayPanel::start() {
    bool ok = false;
    onThread([&] {
        // Starting a running panel changes nothing and returns false.
        if (watcher_) return;
        watcher_ = std::make_unique<TrayWatcher>();
        ok = watcher_->publish(QDBusConnection::connectToBus(address_, name_));
    });
    return ok;
}

void TrayPanel::stop() {
    onThread([&] {
        if (!watcher_) return;
        QDBusConnection::disconnectFromBus(name_);
        watcher_.reset();
    });
}

bool TrayPanel::isRunning() const {
    bool running = false;
    onThread([&] { running = watcher_ != nullptr; });
    return running;
}

QStringList TrayPanel::items() const {
    QStringList out;
    onThread([&] {
        if (watcher_) out = watcher_->services();
    });
    return out;
}

int TrayPanel::hostQuestions() const {
    int out = 0;
    onThread([&] {
        if (watcher_) out = watcher_->hostQuestions();
    });
    return out;
}

void TrayPanel::setHostRegistered(bool registered) {
    onThread([&] {
        if (!watcher_) return;
        watcher_->setHostRegistered(registered);
        if (registered)
            emit watcher_->StatusNotifierHostRegistered();
        else
            emit watcher_->StatusNotifierHostUnregistered();
    });
}

void TrayPanel::click(QPoint at, const QString& service) {
    // Everything is captured by value because click() returns before this runs.
    QMetaObject::invokeMethod(anchor_, [this, at, service] {
        if (!watcher_) return;
        const QList<TrayWatcher::Item> items = watcher_->items();
        if (items.isEmpty()) return;
        // The newest item stays chosen when no registered service matches.
        TrayWatcher::Item item = items.last();
        for (const TrayWatcher::Item& each : items)
            if (each.service == service) item = each;
        QDBusMessage call = QDBusMessage::createMethodCall(
            item.service, item.path, QStringLiteral("org.kde.StatusNotifierItem"),
            QStringLiteral("Activate"));
        call << at.x() << at.y();
        // Items answer nothing to a click.
        QDBusConnection(name_).send(call);
    });
}

void TrayPanel::hold() {
    if (holding_) return;
    holding_ = true;
    QSemaphore started;
    QMetaObject::invokeMethod(anchor_, [this, &started] {
        started.release();
        held_.acquire();
    });
    // Held from now on: what the bus brings waits behind it.
    started.acquire();
}

void TrayPanel::resume() {
    if (!holding_) return;
    holding_ = false;
    held_.release();
}

}  // namespace vesk::test
