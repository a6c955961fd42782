// A connection whose state the test sets field by field; requests are
// counted and, where the test asks, change the state as the real model would.
#pragma once

#include "connection/BoosterConnection.h"
#include "connection/GameRoutes.h"

#include <QObject>
#include <QPointer>

namespace vesk::test {

class ScriptedConnection final : public BoosterConnection {
public:
    Phase phase_ = Phase::off;
    std::optional<QDateTime> since_;
    std::optional<QString> word_ = QStringLiteral("Подключить");
    QString serverTitle_ = QStringLiteral("Авто, самый быстрый");
    std::optional<int> serverMs_;
    std::optional<quelt::XrayConfig::GamesRoute> gamesRoute_;
    bool gamesOn_ = true;
    std::optional<quelt::ServerProfile::Entrance> gamesVia_;
    QList<quelt::ServerProfile::Entrance> entrances_;
    QMap<QString, int> pings_;
    QMap<QString, QString> balancerPicks_;
    QMap<QString, double> losses_;
    std::optional<quelt::ServerProfile> profile_;
    std::optional<QDateTime> refreshedAt_;
    std::optional<QString> config_;

    int connects = 0, toggles = 0, reconnects = 0, coreRefreshes = 0;
    QList<bool> gamesSet;

    Phase phase() const override { return phase_; }
    std::optional<QDateTime> since() const override { return since_; }
    bool isBusy() const override { return phase_ == Phase::starting || phase_ == Phase::approving; }
    std::optional<QString> word() const override { return word_; }
    QString serverTitle() const override { return serverTitle_; }
    std::optional<int> serverMs() const override { return serverMs_; }
    std::optional<quelt::XrayConfig::GamesRoute> gamesRoute() const override { return gamesRoute_; }
    bool gamesOn() const override { return gamesOn_; }
    std::optional<quelt::ServerProfile::Entrance> gamesVia() const override { return gamesVia_; }
    QList<quelt::ServerProfile::Entrance> entrances() const override { return entrances_; }
    std::optional<int> pingMs(const QString& id) const override {
        if (!pings_.contains(id)) return std::nullopt;
        return pings_.value(id);
    }
    QMap<QString, QString> balancerPicks() const override { return balancerPicks_; }
    std::optional<double> loss(const quelt::ServerProfile::Entrance& e) const override {
        if (!losses_.contains(e.id)) return std::nullopt;
        return losses_.value(e.id);
    }
    const quelt::ServerProfile* profile() const override { return profile_ ? &*profile_ : nullptr; }
    std::optional<QDateTime> refreshedAt() const override { return refreshedAt_; }
    std::optional<quelt::CoreDocument> document() const override {
        return config_ ? quelt::CoreDocument::parse(*config_) : std::nullopt;
    }

    void connect() override { ++connects; }
    void toggle() override { ++toggles; }
    void refreshCore() override { ++coreRefreshes; }
    void setGames(bool on) override {
        gamesSet.append(on);
        gamesOn_ = on;
        if (phase_ == Phase::on || phase_ == Phase::starting) ++reconnects;
    }
    // Restarts as the model's rule would for an own game: only while on
    // with games routing in use. A region chosen while the routes handed
    // over say a game is in play is held, as the model holds it, until
    // routes say that play has ended.
    bool restartFor(RestartCause cause) override {
        restartsAsked.append(cause);
        if (cause == RestartCause::region && routes_.inPlay) {
            regionPending_ = true;
            return false;
        }
        return restartIfRouted();
    }
    bool regionPending() const override { return regionPending_; }
    // The routes the owner hands over, taken as the model takes them.
    void setGameRoutes(const GameRoutes& routes) {
        const bool playEnded = routes_.inPlay && !routes.inPlay;
        routes_ = routes;
        if (playEnded && std::exchange(regionPending_, false)) restartIfRouted();
    }
    QList<RestartCause> restartsAsked;
    GameRoutes routes_;
    bool regionPending_ = false;
    // The programs the running start routed.
    bool startCarries(const QString& program) const override { return started_.contains(program); }
    QStringList started_;
    QMetaObject::Connection watch(QObject* context, std::function<void()> changed) override {
        watchers.append({context, std::move(changed)});
        return {};
    }
    // Tells every watcher that the state changed.
    void announce() {
        for (const auto& [context, changed] : watchers)
            if (context) changed();
    }
    QList<std::pair<QPointer<QObject>, std::function<void()>>> watchers;

private:
    bool restartIfRouted() {
        if (phase_ != Phase::on || !gamesRoute_ || !gamesOn_) return false;
        ++reconnects;
        return true;
    }
};

}  // namespace vesk::test
