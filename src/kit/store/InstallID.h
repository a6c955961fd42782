// The stable identifier of this installation, sent with every request to the
// service. It lives in the keychain ("install-id") with a copy in the app
// group's settings, and is resolved once per process under one lock; what
// went wrong on the way is kept in a short trouble log ("installID.trouble").
// The identifier is never made up without being stored: while it cannot be
// had, current() gives nothing and the next call tries again.
#pragma once

#include "base/Clock.h"
#include "base/SettingsKeys.h"
#include "store/SecretBox.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quelt::InstallID {

inline constexpr auto keychainAccount = QLatin1StringView("install-id");
inline constexpr auto troubleKey = SettingsKeys::installIDTrouble;
inline constexpr int troubleLimit = 20;

// Where the identifier and its log are kept; each operation may be called
// from any thread.
struct Store {
    struct Lookup {
        std::optional<QString> value;
        SecretBox::Status status;
    };

    std::function<Lookup()> lookup;
    std::function<SecretBox::Status(const QString&)> write;
    std::function<std::optional<QString>()> copy;
    std::function<void(const QString&)> setCopy;
    std::function<void(const QStringList&)> log;

    // The keychain through SecretBox, the copy in SharedBox, the log in the
    // application's settings.
    static Store system();
};

class Resolver {
public:
    explicit Resolver(Store store, std::shared_ptr<Clock> clock = Clock::system());

    // The identifier, or nothing while it cannot be had. Once settled, the
    // answer costs one lock and a copy.
    std::optional<QString> current();

private:
    struct Miss {
        QDateTime at;
        SecretBox::Status status;
        QString outcome;  // "wait", "unsaved", "copy" or "new"
        int times;
    };

    Miss note(SecretBox::Status status, const QString& outcome) const;
    void miss(SecretBox::Status status, const QString& outcome);
    QString settle(const QString& id, const std::optional<Miss>& note);
    static QString line(const Miss& miss);

    Store store_;
    std::shared_ptr<Clock> clock_;
    QMutex lock_;
    std::optional<QString> known_;
    QList<Miss> misses_;
};

// The process's identifier, from its one resolver over Store::system().
std::optional<QString> current();

// Starts resolving current() on a pool thread, so that the keychain is not
// first asked on the thread of a request (or the interface).
QFuture<std::optional<QString>> resolveInBackground();

// The lines of the trouble log, oldest first.
QStringList trouble();

// 32 lower-case hexadecimal digits from the system's secure random source.
QString fresh();

// Appends lines to the log in `settings`, keeping only the last 20.
void appendTrouble(QSettings& settings, const QStringList& lines);

// The application's own settings (the user-defaults store), typed JSON.
std::unique_ptr<QSettings> applicationSettings();

}  // namespace quelt::InstallID
