// The connection model as the game booster reads it: its phase and
// published values, and the stored setup of its setup store.
#pragma once

#include "booster/BoosterConnection.h"

namespace vesk {

// Narrows the connection model to what the booster needs, holding no state besides a reference to
// it. Reads and commands are forwarded on the spot, so the booster and the other users of the
// model act on the same connection. The booster reads values through the getters and learns
// through `watch` that they may have changed.
class ModelBoosterConnection final : public BoosterConnection {
public:
    explicit ModelBoosterConnection(ConnectionModel& model) : model_(model) {}

    Phase phase() const override;
    std::optional<QDateTime> since() const override;
    bool isBusy() const override;
    std::optional<QString> word() const override;
    QString serverTitle() const override;
    std::optional<int> serverMs() const override;
    std::optional<quelt::XrayConfig::GamesRoute> gamesRoute() const override;
    bool gamesOn() const override;
    std::optional<quelt::ServerProfile::Entrance> gamesVia() const override;
    QList<quelt::ServerProfile::Entrance> entrances() const override;
    std::optional<int> pingMs(const QString& entranceId) const override;
    QMap<QString, QString> balancerPicks() const override;
    std::optional<double> loss(const quelt::ServerProfile::Entrance& entrance) const override;

    // Null when no setup is stored; the profile is not the caller's to delete.
    const quelt::ServerProfile* profile() const override;
    std::optional<QDateTime> refreshedAt() const override;
    std::optional<quelt::CoreDocument> document() const override;

    void connect() override;
    void toggle() override;
    void refreshCore() override;
    void setGames(bool on) override;
    bool restartFor(ConnectionModel::RestartCause cause) override;
    bool startCarries(const QString& program) const override;

    QMetaObject::Connection watch(QObject* context, std::function<void()> changed) override;

private:
    // Not owned: the model must outlive this object. LiveConnection ensures that by declaring its
    // model first.
    ConnectionModel& model_;
};

}  // namespace vesk
