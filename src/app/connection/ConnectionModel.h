// The model of the tunnel connection: turns the user's requests (connect,
// disconnect, the switches, adding or forgetting a setup) into calls on the
// tunnel controller and the setup store, follows the tunnel's status, checks
// through the service that traffic really leaves by the tunnel, follows the
// core's measurements, probes the entrances while disconnected, and
// publishes one phase and the values the panel, the tray and the booster
// show. One instance lives on the GUI thread for the life of the process.
//
// One signal, changed(), tells observers to read the published values again.
// The owner and the booster hold it by the views they read of it
// (AppConnection, BoosterConnection); the owner's hooks are those of its view.
#pragma once

#include "AppConnection.h"
#include "BoosterConnection.h"
#include "ConnectionKinds.h"
#include "ConnectionPhase.h"
#include "CoreObservation.h"
#include "DesktopProfile.h"
#include "DesktopTunnel.h"
#include "EntranceHealth.h"
#include "EntranceMeter.h"
#include "EntrancePing.h"
#include "GameRoutes.h"
#include "SetupSession.h"
#include "TunnelExit.h"

#include "base/CancelToken.h"
#include "base/Clock.h"
#include "core/XrayConfig.h"
#include "setup/ServerProfile.h"
#include "setup/SetupFreshness.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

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

    // What moves the phase. Each event leads to one kind of phase, and only
    // from the kinds phaseAfter() allows.
    enum class PhaseEvent {
        attempt,            // a connect with a setup begins
        approvalWithdrawn,  // the user stops waiting for the approval
        attemptFailed,      // the connect road, the activation or the service refused
        attemptVoid,        // the start was not made and nothing failed
        awaitingApproval,   // the tunnel is down early in an attempt: the approval is due
        activating,         // the tunnel is down early in an attempt: the extension wakes
        attemptLost,        // the tunnel went down after an attempt's progress
        tunnelDown,         // the tunnel went down outside an attempt
        tunnelRising,       // the tunnel reports that it connects
        exitCheck,          // the tunnel is up: the exit check begins
        exitSeen,           // the exit check saw traffic leave by the tunnel
        exitMissing,        // the exit check gave up
        disconnected,       // the user's disconnect
        setupFound,         // a setup is stored where there was none
        setupMissing,       // no setup is stored (any more)
        setupReplaced,      // the failure was of a setup no longer stored
    };
    Q_ENUM(PhaseEvent)

    // The kind of phase `event` leads to from a phase of kind `from`; nothing
    // where the change is not allowed (the phase then stays as it is).
    static std::optional<PhaseKind> phaseAfter(PhaseKind from, PhaseEvent event);

    // The connection's phase; `on` carries the exit, `failed` the text shown.
    using Phase = ConnectionPhase;

    // Everything the model takes from its surroundings besides the tunnel
    // controller and the setup store; standard() is the running program's.
    struct Environment {
        std::shared_ptr<QSettings> defaults;  // the application's settings
        std::shared_ptr<quelt::Clock> clock;
        std::shared_ptr<quelt::Sleeper> sleeper;
        // Whether the keychain holds a setup link (or pasted keys).
        std::function<bool()> hasStoredLink;
        // The exit check; nothing when it failed.
        std::function<QCoro::Task<std::optional<TunnelExit>>(bool anyExit)> whoami;
        // The direct probe of one entrance (milliseconds), nothing when silent.
        std::function<QCoro::Task<std::optional<int>>(quelt::XrayConfig::ProbeTarget, double)> ping;
        // Opens a web page with the system's default handler.
        std::function<void(const QUrl&)> openURL;
        // The zone the setup's end date is told in.
        QTimeZone timeZone = QTimeZone::systemTimeZone();

        static Environment standard();
    };

    // Takes ownership of the controller and the store.
    ConnectionModel(std::unique_ptr<DesktopTunnel> tunnel, std::unique_ptr<DesktopProfile> profile,
                    Environment environment = Environment::standard(), QObject* parent = nullptr);
    ~ConnectionModel() override;

    // The owner's hooks are AppConnection's; the model calls them itself.
    void setGameRoutes(const GameRoutes& routes) override;
    const GameRoutes& gameRoutes() const { return routes_; }

    // The one rule for restarting a running tunnel: a restart drops every
    // open connection of the user for a moment. Its causes are these:
    //  - restartFor(cause), with the causes of RestartCause: the games
    //    switch and a changed setup while on or starting; a region and an
    //    own game only while on with games routing in use. A region chosen
    //    while a game is in play is held until that play ends;
    //  - the user's pin of an entrance (choose()), while on or starting;
    //  - the approval card's press while on over a service of another build
    //    (approve()), which replaces the service;
    //  - an update that takes over a connect, a restart's included
    //    (updateFirst): the updated program is started with "--connect" and
    //    connects again.
    // Games found or lost, and own games removed, are not causes: they take
    // effect at the next start. restartFor() is true when the tunnel
    // restarts now.
    bool restartFor(RestartCause cause) override;
    bool restartHeld() const override { return regionHeld_; }
    // Whether the running tunnel's start routed a program (a folder or a
    // process name): routes handed over after its document was written
    // reach only the next start.
    bool startCarries(const QString& program) const override;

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
    const std::optional<QString>& trouble() const { return trouble_; }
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

    // Why traffic may not pass where a started configuration's entrances
    // ask to skip the check of the server's certificate: the keys that ask,
    // by name (only the pinned one's, when one is pinned).
    static std::optional<QString> certificateNote(const QString& config,
                                                  const std::optional<QString>& pinned);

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
    // The entrances the user may pin (those not reserved for games).
    QList<quelt::ServerProfile::Entrance> serverChoices() const;
    // Pins an entrance, or returns to the automatic choice with nothing.
    void choose(const std::optional<QString>& id);
    QString serverTitle() const override;
    std::optional<int> serverMs() const override;
    QString exitName(const TunnelExit& exit) const;
    std::optional<double> loss(const quelt::ServerProfile::Entrance& entrance) const override;
    std::optional<quelt::ServerProfile::Entrance> gamesVia() const override;

    // Applies one answer of the core: health, picks and pings.
    void take(const CoreObservation& observation);

signals:
    void changed();

private:
    template <typename T>
    void publish(T& field, T value);
    // The only way the phase changes: `to` must be the kind the table gives
    // for the current phase and `event`, else the phase stays.
    void advance(PhaseEvent event, Phase to);

    void sync();
    // Restarts the tunnel when it is on or starting.
    void reconnectIfOn();
    // The games route is in the configuration and games routing is on.
    bool gamesRouted() const;
    void failAttempt(const QString& text);
    void failWithServiceWords(const QString& sentence);
    void verify();
    QCoro::Task<void> connectRoad(quint64 attempt);
    QCoro::Task<void> verifyTask(quint64 check, quelt::CancelToken cancel, bool anyExit);
    QCoro::Task<void> reconnectLater(quint64 attempt);
    QCoro::Task<void> updateWhileOn(quint64 attempt);
    QCoro::Task<void> startUp();
    QCoro::Task<void> refreshSetupTask();
    QCoro::Task<void> refreshCoreTask();
    QCoro::Task<void> watchTask(quelt::CancelToken cancel);
    void reconnectIfFresh();
    void compareRunning();
    void cancelVerify();
    void readProfile();
    void added();
    // The note under the status, kept with the setup it speaks of.
    void setTrouble(std::optional<QString> trouble);
    // Which setup is stored now: a digest of its link (or keys), empty
    // without one.
    QString setupIdentity() const;
    void watchCore();

    std::unique_ptr<DesktopTunnel> tunnel_;
    Environment env_;
    std::unique_ptr<EntranceMeter> meter_;
    std::unique_ptr<SetupSession> session_;
    GameRoutes routes_;
    // A region was chosen while a game was in play; every start takes it in.
    bool regionHeld_ = false;
    QList<quelt::GameRoute> startedRoutes_;  // what the last start wrote

    Phase phase_ = Phase::off();
    std::optional<QDateTime> since_;
    std::optional<QString> pinned_;
    bool promptOpen_ = false;
    bool serviceStarting_ = false;
    bool updateDue_ = false;
    std::optional<QString> trouble_;
    // The card's press while on: the service is being replaced.
    bool updating_ = false;
    // The setup the note was written for (setupIdentity()): once that setup
    // is removed or replaced, the note goes with it.
    QString troubleSetup_;
    // The setup the phase failed with: a failure goes with its setup too.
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
    std::optional<quelt::CancelToken> verifying_;
    quint64 verifyCount_ = 0;  // which exit check owns isVerifying_
    std::optional<quelt::CancelToken> watching_;
    bool sawProgress_ = false;
    bool isVerifying_ = false;
    bool refreshingCore_ = false;
};

}  // namespace vesk
