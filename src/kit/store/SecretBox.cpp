/*
 * Keeps strings as UTF-8 items in one process-wide keychain backend. The write, lookup and remove
 * calls each ask backend() for it, which creates the Secret Service one on first use unless
 * setBackend() put another there; read() is lookup() without the status. The slot's mutex guards
 * only the pointer, so it is not held during a keychain call.
 */
#include "store/SecretBox.h"

#include "base/Utf8.h"
#include "store/SecretServiceBackend.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace quelt::SecretBox {

using namespace Qt::StringLiterals;

namespace {

std::atomic_bool dataProtection{false};

struct Installed {
    QMutex mutex;
    std::shared_ptr<Backend> backend;
};

Installed& installed() {
    static Installed instance;
    return instance;
}

}  // namespace

QString Failure::errorDescription() const {
    return u"Keychain: "_s + QString::number(status_);
}

std::expected<void, Failure> write(const QString& value, const QString& account) {
    const Status status = backend()->store(account, value.toUtf8());
    if (status != success) return std::unexpected(Failure::keychain(status));
    return {};
}

std::optional<QString> read(const QString& account) {
    return lookup(account).value;
}

Lookup lookup(const QString& account) {
    const Backend::Item item = backend()->fetch(account);
    // The value can be missing although the status is success, when the backend gave no data, so
    // the status alone does not prove that there is a string.
    if (item.status != success || !item.data) return {std::nullopt, item.status};
    // A byte order mark is kept: the stored text comes back as it was written.
    return {Utf8::decode(*item.data), item.status};
}

void remove(const QString& account) {
    (void)backend()->erase(account);
}

bool useDataProtectionKeychain() {
    return dataProtection.load();
}
void setUseDataProtectionKeychain(bool on) {
    dataProtection.store(on);
}

std::shared_ptr<Backend> backend() {
    Installed& slot = installed();
    QMutexLocker lock(&slot.mutex);
    if (!slot.backend) slot.backend = std::make_shared<SecretServiceBackend>();
    // The caller gets its own share of ownership, so a setBackend() on another thread cannot
    // destroy the backend in the middle of a call.
    return slot.backend;
}

void setBackend(std::shared_ptr<Backend> backend) {
    Installed& slot = installed();
    QMutexLocker lock(&slot.mutex);
    slot.backend = std::move(backend);
}

}  // namespace quelt::SecretBox
