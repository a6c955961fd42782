// A keychain in memory for tests and test runs of the program: items live in
// a map, and a script can make the next calls answer with given statuses
// (a locked keychain, a refused write) without touching the items.
#pragma once

#include "store/SecretBackend.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

namespace quelt {

class ScriptedSecretBackend final : public SecretBox::Backend {
public:
    SecretBox::Status store(const QString& account, const QByteArray& data) override;
    Item fetch(const QString& account) override;
    SecretBox::Status erase(const QString& account) override;

    // Every call answers this status (no item is read or changed) until
    // cleared with success: a locked or missing keychain.
    void setLocked(SecretBox::Status status);
    // The next stores answer these statuses in turn, storing nothing.
    void failNextStores(QList<SecretBox::Status> statuses);

    void put(const QString& account, const QByteArray& data);
    std::optional<QByteArray> item(const QString& account) const;
    int stores() const;
    int fetches() const;

private:
    mutable QMutex mutex_;
    QMap<QString, QByteArray> items_;
    SecretBox::Status locked_ = SecretBox::success;
    QList<SecretBox::Status> storeFailures_;
    int stores_ = 0;
    int fetches_ = 0;
};

}  // namespace quelt
