// The keychain items in the Secret Service, through QtKeychain. QtKeychain
// runs its jobs on the thread that made them and answers through that
// thread's event loop, so this backend owns one thread for all of them and
// each call waits for its answer there; the caller's thread never runs an
// event loop of its own. QtKeychain's plain-file fallback stays off: without
// a Secret Service every call fails with a keychain status.
#pragma once

#include "store/SecretBackend.h"

#include <QString>

#include <chrono>
#include <memory>

class QThread;
class QObject;

namespace quelt {

class SecretServiceBackend final : public SecretBox::Backend {
public:
    // A call that gets no answer within `timeout` (a keychain waiting for
    // its password, a hung service) reports the keychain as locked.
    explicit SecretServiceBackend(QString service = QString(SecretBox::service),
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~SecretServiceBackend() override;

    SecretServiceBackend(const SecretServiceBackend&) = delete;
    SecretServiceBackend& operator=(const SecretServiceBackend&) = delete;

    SecretBox::Status store(const QString& account, const QByteArray& data) override;
    Item fetch(const QString& account) override;
    SecretBox::Status erase(const QString& account) override;

    // QtKeychain's error codes as keychain statuses.
    static SecretBox::Status statusOf(int keychainError);

private:
    enum class Operation { read, write, erase };
    Item run(Operation operation, const QString& account, const QByteArray& data);

    QString service_;
    std::chrono::milliseconds timeout_;
    QThread* thread_ = nullptr;
    QObject* home_ = nullptr;  // lives on thread_; jobs are made and started there
};

}  // namespace quelt
