// The stored setup as the connection reads it: owns the setup store, reads
// what the panel and the booster show of it (entrances, the games route,
// the cabinet, the server's note, the setup's line), and carries out the
// user's adds, forgets and refreshes. The connection model owns one and
// decides what a change means for the tunnel.
#pragma once

#include "DesktopProfile.h"

#include "core/XrayConfig.h"
#include "setup/ServerProfile.h"
#include "setup/SetupFreshness.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QTimeZone>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class SetupSession : public QObject {
    Q_OBJECT

public:
    SetupSession(std::unique_ptr<DesktopProfile> profile, std::shared_ptr<QSettings> defaults,
                 std::function<bool()> hasStoredLink, QTimeZone timeZone,
                 QObject* parent = nullptr);
    ~SetupSession() override;

    // Called before the entrances are replaced by others.
    std::function<void()> onEntrancesReplaced;
    // Called after every read of the store.
    std::function<void()> onRead;
    // Called when an add succeeded, before `adding` falls.
    std::function<void()> onAdded;

    DesktopProfile& profile() const { return *profile_; }
    const QList<quelt::ServerProfile::Entrance>& entrances() const { return entrances_; }
    const std::optional<quelt::XrayConfig::GamesRoute>& gamesRoute() const { return gamesRoute_; }
    const QSet<QString>& gamesOnly() const { return gamesOnly_; }
    bool hasCabinet() const { return hasCabinet_; }
    const std::optional<QString>& serverNote() const { return serverNote_; }
    const QString& setupLine() const { return setupLine_; }
    bool adding() const { return adding_; }
    const std::optional<QString>& addError() const { return addError_; }
    bool found() const { return found_; }
    quelt::SetupFreshness& freshness() { return freshness_; }

    // A link in the keychain or a stored configuration.
    bool hasSetup() const;
    // No setup is stored and none is being added.
    bool needsSetup() const;
    // Nothing stored, or a setup of the service's own.
    bool isOwnSetup() const;
    // The stored pin, unless it names an entrance reserved for games.
    std::optional<QString> storedPin() const;

    // Reads the store again (the store calls it on every change).
    void read();
    // The add; `found`: it came from the clipboard offer.
    void take(const QString& text, bool found, std::function<void(bool)> done);
    // Forgets the stored setup and stops offering the clipboard's.
    void forget();
    void clearFound();
    // Fetches the setup again and notes whether it changed; the failure's text.
    QCoro::Task<std::optional<QString>> refresh();

signals:
    void changed();

private:
    template <typename T>
    void publish(T& field, T value);
    QCoro::Task<void> takeTask(QString text, bool found, std::function<void(bool)> done);

    std::unique_ptr<DesktopProfile> profile_;
    std::shared_ptr<QSettings> defaults_;
    std::function<bool()> hasStoredLink_;
    QTimeZone timeZone_;

    QList<quelt::ServerProfile::Entrance> entrances_;
    std::optional<quelt::XrayConfig::GamesRoute> gamesRoute_;
    QSet<QString> gamesOnly_;
    bool hasCabinet_ = false;
    std::optional<QString> serverNote_;
    QString setupLine_;
    bool adding_ = false;
    std::optional<QString> addError_;
    bool found_ = false;
    quelt::SetupFreshness freshness_;
    // The store's isRefreshing() as last read: observers are told when a
    // refresh starts and ends (the panel disables "Обновить" meanwhile).
    bool storeRefreshing_ = false;
};

}  // namespace vesk
