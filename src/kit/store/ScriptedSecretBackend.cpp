/*
 * Answers keychain calls from a map and a small script of statuses, all guarded by one mutex.
 * store, fetch and erase obey the locked status first, while put and item go straight to the map,
 * so a test can prepare or inspect items even while the keychain is locked.
 */
#include "store/ScriptedSecretBackend.h"

#include <QMutexLocker>

namespace quelt {

SecretBox::Status ScriptedSecretBackend::store(const QString& account, const QByteArray& data) {
    QMutexLocker lock(&mutex_);
    // Counted before any refusal, so stores() gives the number of attempts, failed ones included;
    // fetch counts the same way.
    ++stores_;
    // The lock is tested before the queue, so a locked store uses up no queued failure; it waits
    // for the first store after unlocking.
    if (locked_ != SecretBox::success) return locked_;
    if (!storeFailures_.isEmpty()) return storeFailures_.takeFirst();
    items_.insert(account, data);
    return SecretBox::success;
}

SecretBox::Backend::Item ScriptedSecretBackend::fetch(const QString& account) {
    QMutexLocker lock(&mutex_);
    ++fetches_;
    if (locked_ != SecretBox::success) return {std::nullopt, locked_};
    const auto it = items_.constFind(account);
    if (it == items_.cend()) return {std::nullopt, SecretBox::itemNotFound};
    return {*it, SecretBox::success};
}

SecretBox::Status ScriptedSecretBackend::erase(const QString& account) {
    QMutexLocker lock(&mutex_);
    if (locked_ != SecretBox::success) return locked_;
    // remove gives the number of entries taken out, 0 or 1 here, so erasing an item twice answers
    // itemNotFound the second time.
    return items_.remove(account) > 0 ? SecretBox::success : SecretBox::itemNotFound;
}

void ScriptedSecretBackend::setLocked(SecretBox::Status status) {
    QMutexLocker lock(&mutex_);
    locked_ = status;
}

void ScriptedSecretBackend::failNextStores(QList<SecretBox::Status> statuses) {
    QMutexLocker lock(&mutex_);
    // Replaces what is left of an earlier queue, so an empty list cancels it.
    storeFailures_ = std::move(statuses);
}

void ScriptedSecretBackend::put(const QString& account, const QByteArray& data) {
    QMutexLocker lock(&mutex_);
    items_.insert(account, data);
}

std::optional<QByteArray> ScriptedSecretBackend::item(const QString& account) const {
    QMutexLocker lock(&mutex_);
    const auto it = items_.constFind(account);
    if (it == items_.cend()) return std::nullopt;
    return *it;
}

int ScriptedSecretBackend::stores() const {
    QMutexLocker lock(&mutex_);
    return stores_;
}

int ScriptedSecretBackend::fetches() const {
    QMutexLocker lock(&mutex_);
    return fetches_;
}

}  // namespace quelt
