// The kit's string store in the system keychain (the Secret Service on this
// platform): each string is one item of the service "app.quelt.mobile",
// named by an account key ("install-id", "subscription-link"). Every call is
// synchronous and may run on any thread; the keychain's own work happens on
// the backend's thread.
#pragma once

#include "store/SecretBackend.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

namespace quelt::SecretBox {

// Stores the value as UTF-8; a keychain status other than success fails.
std::expected<void, Failure> write(const QString& value, const QString& account);

// The stored string; nothing when it is absent, unreadable or not UTF-8.
std::optional<QString> read(const QString& account);

// The stored string and the status of the read, whatever it was.
Lookup lookup(const QString& account);

// Deletes the item; the outcome is not reported.
void remove(const QString& account);

// Kept for the callers that select a keychain before first use; the Secret
// Service has one store, so the flag selects nothing here.
bool useDataProtectionKeychain();
void setUseDataProtectionKeychain(bool on);

// The backend every call uses: the Secret Service unless one was set (tests,
// a testing switch). Set it before the first keychain call.
std::shared_ptr<Backend> backend();
void setBackend(std::shared_ptr<Backend> backend);

}  // namespace quelt::SecretBox
