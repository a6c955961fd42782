// The keychain strings the application reads on the GUI thread, kept in
// memory. Each account is read from the keychain once, at start, before any
// model exists; from then on readers get the copy in memory and every change
// goes through to the keychain on one worker thread, in the order it was
// made. So the interface never waits for the Secret Service after start.
#pragma once

#include "store/SecretBox.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <expected>
#include <memory>
#include <optional>

namespace vesk {

class SecretCache : public QObject {
    Q_OBJECT

public:
    explicit SecretCache(QObject* parent = nullptr);
    ~SecretCache() override;

    // The process's cache, made on first use on the GUI thread and owned by
    // the application object.
    static SecretCache& standard();

    // Reads the accounts not read yet from the keychain, waiting for each
    // answer: call it at start only. An account the keychain could not
    // answer for (locked, no service) is read again in the background on
    // the next read().
    void load(const QStringList& accounts);
    bool isLoaded(const QString& account) const;

    // The copy in memory; nothing when the item is absent or not known yet.
    std::optional<QString> read(const QString& account);

    // Stores the value in the keychain and, once that succeeded, in memory
    // (unless another change of the account came in meanwhile).
    QCoro::Task<std::expected<void, quelt::SecretBox::Failure>> write(QString value,
                                                                      QString account);

    // Changes memory now and the keychain after the changes queued before;
    // a keychain failure is dropped.
    void writeLater(const QString& value, const QString& account);
    void removeLater(const QString& account);

    // Waits for every queued keychain change (tests, shutting down).
    void waitForWrites();

signals:
    // A value arrived from the keychain after start: an account that could
    // not be read at start was read later.
    void arrived(const QString& account);

private:
    struct Entry {
        std::optional<QString> value;
        bool known = false;      // read from the keychain, or set since
        bool reading = false;    // a background read is under way
        quint64 generation = 0;  // raised by every change
    };

    void readAgain(const QString& account);

    QMap<QString, Entry> entries_;
    QThreadPool worker_;  // one thread: keychain changes in order
};

}  // namespace vesk
