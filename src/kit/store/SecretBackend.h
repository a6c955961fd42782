// The keychain's side of the kit's string store: its statuses, the failure
// and lookup records, and the interface of the place where items live (the
// Secret Service, or a scripted keychain in tests).
#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <optional>

namespace quelt::SecretBox {

// Keychain statuses, numbered as the keychain services publish them; the
// backend maps its own errors onto these.
using Status = qint32;
inline constexpr Status success = 0;
inline constexpr Status itemNotFound = -25300;
inline constexpr Status interactionNotAllowed = -25308;  // locked, refused or no keychain
inline constexpr Status ioError = -36;
inline constexpr Status notAvailable = -25291;  // no keychain service in the session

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

}  // namespace quelt::SecretBox
