// The kit's string store in the system keychain (the Secret Service on this
// platform): each string is one item of the service "app.quelt.mobile",
// named by an account key ("install-id", "subscription-link"). Every call is
// synchronous and may run on any thread; the keychain's own work happens on
// the backend's thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

namespace quelt::SecretBox {

// Keychain statuses, numbered as the keychain services publish them; the
// backend maps its own errors onto these.
using Status = qint32;
inline constexpr Status success = 0;
inline constexpr Status itemNotFound = -25300;
inline constexpr Status interactionNotAllowed = -25308;  // locked, refused or no keychain
inline constexpr Status ioError = -36;

inline constexpr auto service = QLatin1StringView("app.quelt.mobile");

class Failure {
public:
    enum class Kind { keychain };

    static Failure keychain(Status status) { return Failure(status); }

    Kind kind() const { return Kind::keychain; }
    Status status() const { return status_; }
    // "Keychain: -25308"; not translated.
    QString errorDescription() const;

    bool operator==(const Failure&) const = default;

private:
    explicit Failure(Status status) : status_(status) {}
    Status status_;
};

struct Lookup {
    std::optional<QString> value;
    Status status;

    bool operator==(const Lookup&) const = default;
};

// Where the items live. An implementation answers with the statuses above
// and never stores a secret anywhere but in a keychain.
class Backend {
public:
    virtual ~Backend() = default;

    struct Item {
        std::optional<QByteArray> data;
        Status status;
    };

    // Stores the bytes under the account, replacing an existing item.
    virtual Status store(const QString& account, const QByteArray& data) = 0;
    virtual Item fetch(const QString& account) = 0;
    virtual Status erase(const QString& account) = 0;
};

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
