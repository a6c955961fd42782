// The model of the tunnel connection: turns the user's requests (connect,
// disconnect, the switches, adding or forgetting a setup) into calls on the
// tunnel controller and the setup store, follows the tunnel's status, and
// publishes one phase and the values the panel, the tray and the booster
// show. Its helpers do the rest: the exit check (ExitCheck) tells whether
// traffic really leaves by the tunnel, the core's watch (CoreWatch) brings
// the core's measurements, the setup's upkeep (SetupUpkeep) keeps the setup
// fresh and its note, and the meter probes the entrances while disconnected.
// One instance lives on the GUI thread for the life of the process.
//
// One signal, changed(), tells observers to read the published values again.
// The owner and the booster hold it by the views they read of it
// (AppConnection, BoosterConnection); the owner's hooks are those of its view.
#pragma once

#include "AppConnection.h"
#include "BoosterConnection.h"
#include "ConnectionEnvironment.h"
#include "ConnectionKinds.h"
#include "ConnectionPhase.h"
#include "CoreObservation.h"
#include "CoreWatch.h"
#include "DesktopProfile.h"
#include "DesktopTunnel.h"
#include "EntranceHealth.h"
#include "EntranceMeter.h"
#include "EntrancePing.h"
#include "ExitCheck.h"
#include "GameRoutes.h"
#include "RestartRule.h"
#include "ServerList.h"
#include "SetupSession.h"
#include "SetupUpkeep.h"
#include "TunnelExit.h"

#include "base/Clock.h"
#include "core/XrayConfig.h"
#include "setup/ServerProfile.h"
#include "setup/SetupFreshness.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class ConnectionModel : public QObject, public AppConnection, public BoosterConnection {
    Q_OBJECT
    // The stored setup and the entrances' measurements, read where they are
    // kept; the model decides what their changes mean for the tunnel.
    Q_PROPERTY(vesk::SetupSession* setup READ setup CONSTANT FINAL)
    Q_PROPERTY(vesk::EntranceMeter* meter READ meter CONSTANT FINAL)

public:
    using PhaseKind = ConnectionKinds::PhaseKind;
    using RestartCause = ConnectionKinds::RestartCause;
    // What moves the phase (ConnectionPhase::after() allows each change).
    using PhaseEvent = ConnectionKinds::PhaseEvent;
    // The connection's phase; `on` carries the exit, `failed` the text shown.
    using Phase = ConnectionPhase;

    // Everything the model takes from its surroundings.
    using Environment = ConnectionEnvironment;

    // Takes ownership of the controller and the store.
    ConnectionModel(std::unique_ptr<DesktopTunnel> tunnel, std::unique_ptr<DesktopProfile> profile,
                    Environment environment = Environment::standard(), QObject* parent = nullptr);
    ~ConnectionModel() override;

    // The owner's hooks are AppConnection's; the model calls them itself.
    void setGameRoutes(const GameRoutes& routes) override { restarts_.setRoutes(routes); }
    const GameRoutes& gameRoutes() const { return restarts_.routes(); }

    // The one rule for restarting a running tunnel is RestartRule's;
    // restartFor() is true when the tunnel restarts now.
    bool restartFor(RestartCause cause) override;
    bool regionPending() const override { return restarts_.regionPending(); }
    bool startCarries(const QString& program) const override {
        return restarts_.startCarries(program);
    }

    DesktopTunnel& tunnel() const { return *tunnel_; }
    SetupSession* setup() const { return session_.get(); }
    EntranceMeter* meter() const { return meter_.get(); }

    // Published values.
    // The phase with its exit or its failure's text; phase() is its kind.
    const Phase& fullPhase() const { return phase_; }
    PhaseKind phase() const override { return phase_.kind(); }
    std::optional<QDateTime> since() const override { return since_; }
    const std::optional<QString>& pinned() const { return pinned_; }
    // The tunnel's approval prompt is open on the screen.
    bool promptOpen() const { return promptOpen_; }
    // The approved tunnel service is starting.
    bool serviceStarting() const { return serviceStarting_; }
    // The installed tunnel service is another build than the application's:
    // the approval replaces it.
    bool updateDue() const { return updateDue_; }
    const std::optional<QString>& trouble() const { return upkeep_->trouble(); }
    bool keepOn() const { return keepOn_; }
    bool gamesOn() const override { return gamesOn_; }

    bool isBusy() const override;
    std::optional<QString> word() const override;

    // The stored setup and the entrances' measurements, as the owner and the
    // booster read them.
    bool needsSetup() const override;
    bool adding() const override;
    bool hasCabinet() const override;
    bool isCurrent(const QString& link) const override;
    std::optional<quelt::XrayConfig::GamesRoute> gamesRoute() const override;
    QList<quelt::ServerProfile::Entrance> entrances() const override;
    std::optional<int> pingMs(const QString& entranceId) const override;
    QMap<QString, QString> balancerPicks() const override;
    const quelt::ServerProfile* profile() const override;
    std::optional<QDateTime> refreshedAt() const override;
    std::optional<quelt::CoreDocument> document() const override;
    QMetaObject::Connection watch(QObject* context, std::function<void()> changed) override;
    BoosterConnection& forBooster() override { return *this; }
    ConnectionModel* model() override { return this; }

    // The power button.
    void toggle() override;
    void connect() override;
    void disconnect();
    // The approval card's press: while the connect waits for the approval,
    // it goes on; while the tunnel is on over a service of another build,
    // the service is replaced and the tunnel restarted once, through it.
    // Checking the build never stops a running tunnel, and neither does the
    // press before the replacement is approved and in place: a cancelled or
    // failed prompt leaves the tunnel, and the card, as they were.
    void approve();
    QCoro::Task<void> keepFresh() override;
    // The user's request to fetch the setup again.
    void refreshSetup();
    void setKeepOn(bool on);
    void setGames(bool on) override;
    void forgetSetup();
    void openCabinet() override;
    void take(const QString& link, bool found, std::function<void(bool)> done) override;
    void remember(const QString& link) override;

    // One poll of the core now (while on).
    void refreshCore() override;
    // One sweep of direct probes, unless one ran less than 20 s ago.
    void measurePings(bool force = false);
    // The server list (ServerList names its rows).
    QList<quelt::ServerProfile::Entrance> serverChoices() const { return servers_.choices(); }
    // Pins an entrance, or returns to the automatic choice with nothing.
    void choose(const std::optional<QString>& id);
    QString serverTitle() const override { return servers_.title(pinned_, phase_.exit()); }
    std::optional<int> serverMs() const override { return servers_.ms(pinned_, phase_.exit()); }
    QString exitName(const TunnelExit& exit) const { return servers_.exitName(exit); }
    std::optional<double> loss(const quelt::ServerProfile::Entrance& entrance) const override {
        return phase_.isOn() ? servers_.loss(entrance) : std::nullopt;
    }
    std::optional<quelt::ServerProfile::Entrance> gamesVia() const override {
        return gamesOn_ && phase_.isOn() ? servers_.gamesVia() : std::nullopt;
    }

    // Applies one answer of the core: health, picks and pings.
    void take(const CoreObservation& observation);

signals:
    void changed();

private:
    // Defined here: the model's sources that publish compile on their own.
    template <typename T>
    void publish(T& field, T value) {
        if (field == value) return;
        field = std::move(value);
        emit changed();
    }
    // The only way the phase changes: `to` must be the kind the table gives
    // for the current phase and `event`, else the phase stays.
    void advance(PhaseEvent event, Phase to);

    void sync();
    // Restarts the tunnel when it is on or starting.
    void reconnectIfOn();
    // The games route is in the configuration and games routing is on.
    bool gamesRouted() const;
    void failWithServiceWords(const QString& sentence);
    void verify();
    // The ends of the exit check.
    void exitSeen(const TunnelExit& exit);
    void exitMissing();
    // `restart`: the start of a tunnel that was running (a reconnect, the
    // service replaced), whose lock the service holds meanwhile.
    void connectFor(bool restart);
    QCoro::Task<void> connectRoad(quint64 attempt, bool restart);
    QCoro::Task<void> reconnectLater(quint64 attempt);
    QCoro::Task<void> updateWhileOn(quint64 attempt);
    QCoro::Task<void> startUp();
    void readProfile();
    void added();
    // The note under the status, kept with the setup it speaks of.
    void setTrouble(std::optional<QString> trouble) { upkeep_->setTrouble(std::move(trouble)); }

    std::unique_ptr<DesktopTunnel> tunnel_;
    Environment env_;
    std::unique_ptr<EntranceMeter> meter_;
    std::unique_ptr<SetupSession> session_;
    ServerList servers_;
    std::unique_ptr<ExitCheck> exitCheck_;
    std::unique_ptr<CoreWatch> coreWatch_;
    std::unique_ptr<SetupUpkeep> upkeep_;
    RestartRule restarts_;

    Phase phase_ = Phase::off();
    std::optional<QDateTime> since_;
    std::optional<QString> pinned_;
    bool promptOpen_ = false;
    bool serviceStarting_ = false;
    bool updateDue_ = false;
    // The card's press while on: the service is being replaced.
    bool updating_ = false;
    // The setup the phase failed with (SetupUpkeep::setupIdentity()): once
    // that setup is removed or replaced, the failure goes with it.
    QString failedSetup_;
    // The service's reason last shown as the note.
    std::optional<QString> heldReason_;
    // The activation's failure last shown as the note: it goes once the
    // activation is done.
    std::optional<QString> installTrouble_;
    // What the last start sent: the exit check's failure looks at its keys.
    QString startedConfig_;
    std::optional<QString> startedPinned_;
    bool keepOn_ = true;
    bool gamesOn_ = true;

    bool attempting_ = false;
    // Raised by every new attempt and by every disconnect: a connect road
    // goes on after an await only while its attempt is the current one.
    quint64 attempt_ = 0;
    bool sawProgress_ = false;
};

}  // namespace vesk
