/*
 * Keeps keychain values in memory by account, so that read() answers at once while slow keychain
 * calls run on one worker thread. load() is the exception and asks in the caller's thread. Each
 * write or removal raises the entry's generation, and a result that comes back under an older
 * generation does not touch the entry.
 */
#include "SecretCache.h"

#include "store/KeychainLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace vesk {

namespace SecretBox = quelt::SecretBox;

namespace {

using quelt::keychainLog;

// Answers that say what the keychain holds; anything else says only that it
// could not be asked.
bool isAnswer(SecretBox::Status status) {
    // A missing item is an answer too: the account becomes known and read() stops asking. Any
    // other status leaves it unknown, so the next read() tries again.
    return status == SecretBox::success || status == SecretBox::itemNotFound;
}

}  // namespace

SecretCache::SecretCache(QObject* parent) : QObject(parent) {
    // One thread runs the jobs in the order they were queued, so a removal queued after a write of
    // the same account also takes effect after it.
    worker_.setMaxThreadCount(1);
    worker_.setExpiryTimeout(-1);
}

SecretCache::~SecretCache() {
    worker_.waitForDone();
}

SecretCache& SecretCache::standard() {
    static QPointer<SecretCache> cache;
    // The application owns the cache; once it has deleted it, the pointer is null and the next
    // call makes a new one.
    if (!cache) cache = new SecretCache(QCoreApplication::instance());
    return *cache;
}

void SecretCache::load(const QStringList& accounts) {
    for (const QString& account : accounts) {
        Entry& entry = entries_[account];
        if (entry.known || entry.reading) continue;
        const SecretBox::Lookup lookup = SecretBox::lookup(account);
        if (!isAnswer(lookup.status)) {
            // The status alone: it says nothing of the secret. A missing
            // Secret Service the keychain has told already.
            if (lookup.status != SecretBox::notAvailable)
                qCWarning(keychainLog) << "keychain unreadable at start, status" << lookup.status;
            continue;
        }
        entry.value = lookup.value;
        entry.known = true;
    }
}

bool SecretCache::isLoaded(const QString& account) const {
    const auto it = entries_.constFind(account);
    return it != entries_.cend() && it->known;
}

std::optional<QString> SecretCache::read(const QString& account) {
    Entry& entry = entries_[account];
    if (!entry.known) readAgain(account);
    return entry.value;
}

void SecretCache::readAgain(const QString& account) {
    Entry& entry = entries_[account];
    if (entry.reading) return;
    entry.reading = true;
    const quint64 generation = entry.generation;
    QPointer<SecretCache> self(this);
    auto future = QtConcurrent::run(&worker_, [account] { return SecretBox::lookup(account); });
    future.then(this, [self, account, generation](const SecretBox::Lookup& lookup) {
        if (!self) return;
        Entry& entry = self->entries_[account];
        // Cleared before the checks below, or a failed read would block later ones for this
        // account.
        entry.reading = false;
        // A change made meanwhile is newer than what was read.
        if (entry.generation != generation || !isAnswer(lookup.status)) return;
        entry.known = true;
        if (entry.value == lookup.value) return;
        entry.value = lookup.value;
        emit self->arrived(account);
    });
}

QCoro::Task<std::expected<void, SecretBox::Failure>> SecretCache::write(QString value,
                                                                        QString account) {
    // With two overlapping writes at generations 5 and 6, the first finds 6 when it ends and
    // leaves the entry to the second. Until a write succeeds, read() still gives the old value.
    const quint64 generation = ++entries_[account].generation;
    QPointer<SecretCache> self(this);
    auto future =
        QtConcurrent::run(&worker_, [value, account] { return SecretBox::write(value, account); });
    const std::expected<void, SecretBox::Failure> written = co_await future;
    if (self && written) {
        Entry& entry = self->entries_[account];
        if (entry.generation == generation) {
            entry.value = value;
            entry.known = true;
        }
    }
    co_return written;
}

void SecretCache::writeLater(const QString& value, const QString& account) {
    Entry& entry = entries_[account];
    ++entry.generation;
    // Unlike write(), the entry changes before the keychain does, so a read() right after gives
    // the new value.
    entry.value = value;
    entry.known = true;
    worker_.start([value, account] {
        if (const auto written = SecretBox::write(value, account); !written)
            qCWarning(keychainLog) << "keychain write failed, status" << written.error().status();
    });
}

void SecretCache::removeLater(const QString& account) {
    Entry& entry = entries_[account];
    ++entry.generation;
    entry.value.reset();
    // Known without a value: read() gives nothing and does not ask the keychain, where the item
    // may still wait for its removal.
    entry.known = true;
    worker_.start([account] { SecretBox::remove(account); });
}

void SecretCache::waitForWrites() {
    worker_.waitForDone();
}

}  // namespace vesk
