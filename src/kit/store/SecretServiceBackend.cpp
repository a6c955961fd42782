/*
 * Carries blocking store, fetch and erase calls over to QtKeychain jobs on a thread that the
 * backend owns. All three go through run(), which posts the work to home_, waits on a future and
 * receives a status from the job's finished handler, with the bytes if it was a read. The thread
 * starts in the constructor, and the destructor gives it one timeout to stop.
 */
#include "store/SecretServiceBackend.h"

#include "store/KeychainLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <future>
#include <mutex>

namespace quelt {

namespace {

// Whether a Secret Service runs on the session bus or can be started there.
bool secretServiceThere() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QString name = QStringLiteral("org.freedesktop.secrets");
    if (bus.interface()->isServiceRegistered(name)) return true;
    const QDBusReply<QStringList> startable =
        bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return startable.isValid() && startable.value().contains(name);
}

// One line per kind of failure and process: every item of the start fails
// alike where the keychain is missing, and saying so once is enough.
void logOnce(int error, const QString& text) {
    static std::mutex mutex;
    static QSet<int> told;
    {
        std::lock_guard lock(mutex);
        // Only the code is compared, so a later failure with the same code but another text is not
        // logged either. Testing and inserting under one lock lets just one of several threads go
        // on to the log.
        if (told.contains(error)) return;
        told.insert(error);
    }
    qCInfo(keychainLog).noquote() << "keychain error" << error << text
                                  << "(the same error is not logged again)";
}

}  // namespace

SecretServiceBackend::SecretServiceBackend(QString service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout), thread_(new QThread), home_(new QObject) {
    thread_->setObjectName(QStringLiteral("keychain"));
    home_->moveToThread(thread_);
    // home_ has no parent, since an object with one cannot be moved to a thread. It has to be
    // deleted on its own thread, and Qt still carries out deferred deletions there after the event
    // loop has ended.
    QObject::connect(thread_, &QThread::finished, home_, &QObject::deleteLater);
    thread_->start();
}

SecretServiceBackend::~SecretServiceBackend() {
    // Destroying a QThread that is still running aborts the program, so the object is deleted only
    // once wait() has confirmed the end.
    thread_->quit();
    // A job stuck in the Secret Service must not hang the program's exit; a
    // thread that does not stop in time is left to the process's end.
    if (thread_->wait(std::chrono::duration_cast<std::chrono::milliseconds>(timeout_).count()))
        delete thread_;
}

SecretBox::Status SecretServiceBackend::statusOf(int keychainError) {
    // Without a default label the compiler can warn about an enumerator that has no case; a number
    // outside the enumeration falls through to ioError.
    switch (QKeychain::Error(keychainError)) {
        case QKeychain::NoError:
            return SecretBox::success;
        case QKeychain::EntryNotFound:
            return SecretBox::itemNotFound;
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
        case QKeychain::NoBackendAvailable:
            return SecretBox::interactionNotAllowed;
        case QKeychain::CouldNotDeleteEntry:
        case QKeychain::NotImplemented:
        case QKeychain::OtherError:
            break;
    }
    return SecretBox::ioError;
}

SecretBox::Status SecretServiceBackend::store(const QString& account, const QByteArray& data) {
    return run(Operation::write, account, data).status;
}

SecretBox::Backend::Item SecretServiceBackend::fetch(const QString& account) {
    return run(Operation::read, account, {});
}

SecretBox::Status SecretServiceBackend::erase(const QString& account) {
    return run(Operation::erase, account, {}).status;
}

SecretBox::Backend::Item SecretServiceBackend::run(Operation operation, const QString& account,
                                                   const QByteArray& data) {
    // Waiting on our own thread would never end.
    Q_ASSERT(QThread::currentThread() != thread_);
    // Owned jointly by this call and the job's handler: after a timeout this call returns and
    // drops its future, while the late handler still needs a live promise to set.
    auto answer = std::make_shared<std::promise<Item>>();
    std::future<Item> result = answer->get_future();
    // The posted work captures this copy and not the backend itself, because a job that outlasts
    // the destructor's wait would otherwise read a destroyed member.
    const QString service = service_;

    // home_ lives on the keychain thread, so the lambda is queued there and this call goes
    // straight on to wait. Time spent queued behind other work counts against the timeout as well.
    QMetaObject::invokeMethod(home_, [home = home_, operation, account, data, service, answer] {
        QKeychain::Job* job = nullptr;
        switch (operation) {
            case Operation::read:
                job = new QKeychain::ReadPasswordJob(service, home);
                break;
            case Operation::write: {
                auto* write = new QKeychain::WritePasswordJob(service, home);
                write->setBinaryData(data);
                job = write;
                break;
            }
            case Operation::erase:
                job = new QKeychain::DeletePasswordJob(service, home);
                break;
        }
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        job->setKey(account);
        // The job deletes itself after this signal, so whatever the caller needs is copied out of
        // it here.
        QObject::connect(job, &QKeychain::Job::finished, home, [answer](QKeychain::Job* done) {
            Item item{std::nullopt, statusOf(done->error())};
            // QtKeychain tells a missing Secret Service only in its words.
            if (done->error() == QKeychain::OtherError && !secretServiceThere())
                item.status = SecretBox::notAvailable;
            // A missing entry is an ordinary answer, for instance on a first read, and is left out
            // of the log.
            if (item.status != SecretBox::success && done->error() != QKeychain::EntryNotFound)
                logOnce(int(done->error()), done->errorString());
            // For a write or an erase the cast gives null, so their items carry a status and no
            // data.
            if (item.status == SecretBox::success)
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                    item.data = read->binaryData();
            answer->set_value(std::move(item));
        });
        job->start();
    });

    // Giving up does not cancel the job: a store or an erase reported here as failed may still
    // take effect later.
    if (result.wait_for(timeout_) != std::future_status::ready) {
        qCInfo(keychainLog) << "keychain gave no answer in time";
        return {std::nullopt, SecretBox::interactionNotAllowed};
    }
    return result.get();
}

}  // namespace quelt
