#include "ConnectionModel.h"

#include "ConnectionSentences.h"

#include "base/Localized.h"
#include "desktop/SettingsKeys.h"
#include "tunnel/TunnelLog.h"

#include <QPointer>

using quelt::tunnelLog;

namespace vesk {

using namespace ConnectionSentences;

namespace {

constexpr auto keepOnKey = SettingsKeys::keepOn;
constexpr auto gamesOnKey = SettingsKeys::gamesOn;
constexpr auto runningSetupKey = SettingsKeys::runningSetup;

// The pause between the stop and the new start of a reconnect.
constexpr double reconnectPause = 1.2;

bool boolOr(const QSettings& settings, QLatin1StringView key, bool fallback) {
    const QVariant v = settings.value(key);
    return v.typeId() == QMetaType::Bool ? v.toBool() : fallback;
}

}  // namespace

void ConnectionModel::advance(PhaseEvent event, Phase to) {
    // The same phase again changes nothing, whatever moved it.
    if (to == phase_) return;
    const PhaseKind from = phase_.kind();
    if (Phase::after(from, event) != to.kind()) {
        qCWarning(tunnelLog) << "phase change refused:" << from << event << to.kind();
        return;
    }
    if (to.isFailed()) failedSetup_ = upkeep_->setupIdentity();
    publish(phase_, std::move(to));
}

ConnectionModel::ConnectionModel(std::unique_ptr<DesktopTunnel> tunnel,
                                 std::unique_ptr<DesktopProfile> profile, Environment environment,
                                 QObject* parent)
    : QObject(parent),
      tunnel_(std::move(tunnel)),
      env_(std::move(environment)),
      meter_(std::make_unique<EntranceMeter>(env_.ping, env_.clock, env_.sleeper)),
      session_(std::make_unique<SetupSession>(std::move(profile), env_.defaults, env_.hasStoredLink,
                                              env_.timeZone)),
      servers_(*session_, *meter_),
      exitCheck_(std::make_unique<ExitCheck>(env_.whoami, env_.sleeper)),
      coreWatch_(
          std::make_unique<CoreWatch>(*tunnel_, env_.sleeper, [this] { return phase_.isOn(); })),
      upkeep_(std::make_unique<SetupUpkeep>(
          *session_, env_.defaults, env_.clock, [this] { return phase_.isOn(); },
          [this] { return gamesBusy && gamesBusy(); })) {
    keepOn_ = boolOr(*env_.defaults, keepOnKey, true);
    gamesOn_ = boolOr(*env_.defaults, gamesOnKey, true);
    QObject::connect(meter_.get(), &EntranceMeter::changed, this, &ConnectionModel::changed);
    QObject::connect(upkeep_.get(), &SetupUpkeep::changed, this, &ConnectionModel::changed);
    QObject::connect(upkeep_.get(), &SetupUpkeep::restartDue, this,
                     [this] { restartFor(RestartCause::setupChanged); });
    QObject::connect(&restarts_, &RestartRule::changed, this, &ConnectionModel::changed);
    QObject::connect(&restarts_, &RestartRule::pendingRegionDue, this,
                     [this] { restartFor(RestartCause::region); });
    QObject::connect(exitCheck_.get(), &ExitCheck::started, this,
                     [this] { advance(PhaseEvent::exitCheck, Phase::starting()); });
    QObject::connect(exitCheck_.get(), &ExitCheck::seen, this, &ConnectionModel::exitSeen);
    QObject::connect(exitCheck_.get(), &ExitCheck::missing, this, &ConnectionModel::exitMissing);
    QObject::connect(coreWatch_.get(), &CoreWatch::observed, this,
                     qOverload<const CoreObservation&>(&ConnectionModel::take));
    meter_->mayProbe = [this] { return !phase_.isOn() && !isBusy(); };
    QPointer<ConnectionModel> self(this);
    tunnel_->onChange = [self] {
        if (self) self->sync();
    };
    QObject::connect(session_.get(), &SetupSession::changed, this, &ConnectionModel::changed);
    session_->onEntrancesReplaced = [this] { meter_->forgetPings(); };
    session_->onRead = [this] { readProfile(); };
    session_->onAdded = [this] { added(); };
    session_->read();
    startUp();
}

ConnectionModel::~ConnectionModel() {
    // Running waits end without touching the model once it is gone (its
    // helpers cancel their own).
    tunnel_->onChange = nullptr;
    session_->onEntrancesReplaced = nullptr;
    session_->onRead = nullptr;
    session_->onAdded = nullptr;
}

bool ConnectionModel::gamesRouted() const {
    return gamesOn_ && session_->gamesRoute().has_value();
}

bool ConnectionModel::restartFor(RestartCause cause) {
    if (!restarts_.restarts(cause, phase_.kind(), gamesRouted())) return false;
    reconnectIfOn();
    return true;
}

QCoro::Task<void> ConnectionModel::startUp() {
    QPointer<ConnectionModel> self(this);
    co_await tunnel_->prepare();
    if (!self) co_return;
    // A service left by an older (or newer) application is found now, so
    // that a tunnel already up on it can offer the update.
    tunnel_->checkExtension();
    if (!self) co_return;
    if (session_->profile().profile() && session_->profile().isStale())
        co_await session_->refresh();
}

// MARK: the connect road

void ConnectionModel::toggle() {
    switch (phase_.kind()) {
        case PhaseKind::on:
        case PhaseKind::starting:
            disconnect();
            break;
        case PhaseKind::approving:
            attempting_ = false;
            ++attempt_;
            tunnel_->cancelInstall();
            advance(PhaseEvent::approvalWithdrawn, Phase::off());
            break;
        case PhaseKind::off:
        case PhaseKind::failed:
            connect();
            break;
        case PhaseKind::noSetup:
            break;
    }
}

void ConnectionModel::connect() {
    connectFor(false);
}

void ConnectionModel::connectFor(bool restart) {
    session_->clearFound();
    if (updateFirst) {
        QPointer<ConnectionModel> self(this);
        const bool takenOver = updateFirst();
        if (!self || takenOver) return;
    }
    session_->freshness().connected();
    if (!session_->hasSetup()) {
        advance(PhaseEvent::setupMissing, Phase::noSetup());
        return;
    }
    attempting_ = true;
    sawProgress_ = false;
    setTrouble(std::optional<QString>());
    advance(PhaseEvent::attempt, Phase::starting());
    connectRoad(++attempt_, restart);
}

QCoro::Task<void> ConnectionModel::connectRoad(quint64 attempt, bool restart) {
    QPointer<ConnectionModel> self(this);
    const auto current = [&] { return self && attempt_ == attempt; };

    // A restart's start waits for no fetch: the lock holds the network
    // closed until it is up, so a fetch could only fail, after waits that may
    // outlast the hold; the upkeep fetches a stale setup through the tunnel.
    if (!session_->profile().config() || (session_->profile().isStale() && !restart)) {
        const std::optional<QString> failure = co_await session_->profile().refresh();
        if (!current()) co_return;
        if (!session_->profile().config()) {
            // Without any configuration there is nothing to start; with one,
            // a failed refresh is dropped and the stored one is used.
            attempting_ = false;
            std::optional<QString> why = failure ? failure : session_->serverNote();
            if (!why || why->trimmed().isEmpty()) why = noSetupFetched();
            qCInfo(tunnelLog).noquote() << "connect road: no configuration to start:" << *why;
            setTrouble(why);
            advance(PhaseEvent::attemptFailed, Phase::failed(notConnected()));
            co_return;
        }
    }
    // The routes are worked out off this thread; a start waits for ones
    // fresh enough rather than go up without them and restart for them.
    if (const auto routesDue = routesForStart) {
        const GameRoutes routes = co_await routesDue();
        if (!current()) co_return;
        restarts_.setRoutes(routes);
    }
    const std::optional<QString> config = session_->profile().config();
    if (!config) co_return;
    env_.defaults->setValue(runningSetupKey, quelt::SetupFreshness::digest(*config));
    const QString prepared = restarts_.startWith(*config, session_->profile().document());

    startedConfig_ = prepared;
    startedPinned_ = pinned_;
    const auto result = co_await tunnel_->start(prepared, pinned_, gamesOn_, keepOn_);
    if (!self) co_return;
    if (attempt_ != attempt) {
        // The user disconnected while this one waited: a tunnel it brought
        // up is not wanted. A newer attempt under way wants the tunnel, so
        // it is left to that one.
        if (result && !attempting_) tunnel_->stop();
        co_return;
    }
    if (result) {
        qCInfo(tunnelLog).noquote() << "connect road: start accepted, the status follows";
        co_return;
    }

    attempting_ = false;
    // The service holds the network closed for this failure (the start a
    // restart waited for): the phase follows the tunnel's held status with
    // the service's sentence as the note, as for any tunnel held closed, and
    // the user's press gives the network back.
    if (tunnel_->status() == DesktopTunnel::Status::connecting && tunnel_->heldReason()) {
        qCInfo(tunnelLog).noquote()
            << "connect road: start refused, the network held closed:" << *tunnel_->heldReason();
        co_return;
    }
    const auto* system = std::get_if<platform::TunnelError>(&result.error());
    if (system && system->domain == platform::TunnelError::vpnDomain() &&
        system->code == platform::TunnelError::configurationReadWriteFailed) {
        qCInfo(tunnelLog).noquote()
            << "connect road: the configuration was not saved, nothing to say";
        advance(PhaseEvent::attemptVoid, Phase::off());
        co_return;
    }
    const DesktopTunnel::Install& install = tunnel_->install();
    switch (install.kind()) {
        case DesktopTunnel::Install::Kind::unknown:
            qCInfo(tunnelLog).noquote() << "connect road: the activation was withdrawn";
            advance(PhaseEvent::attemptVoid, Phase::off());
            break;
        case DesktopTunnel::Install::Kind::failed:
            // Every reason is a sentence: it stands under the status line,
            // and the status word (also the booster's connection button)
            // stays short. It is the activation's: it goes once the
            // activation is done after all.
            failWithServiceWords(install.text());
            installTrouble_ = install.text();
            break;
        default:
            // The service's own sentence where it gave one; any other
            // refusal is the controller's or another layer's, whose words
            // are not the user's.
            failWithServiceWords((system ? DesktopTunnel::serviceWords(*system) : std::nullopt)
                                     .value_or(startNotTaken()));
            break;
    }
}

// The tunnel service says why in a sentence: too long for the one-line
// status word, so it stands in full under it.
void ConnectionModel::failWithServiceWords(const QString& sentence) {
    qCInfo(tunnelLog).noquote() << "connect road: failed:" << sentence;
    setTrouble(std::optional<QString>(sentence));
    advance(PhaseEvent::attemptFailed, Phase::failed(notConnected()));
}

void ConnectionModel::sync() {
    publish(promptOpen_, tunnel_->promptOpen());
    publish(serviceStarting_, tunnel_->serviceStarting());
    publish(updateDue_, tunnel_->updateDue());
    // The activation's failure (the command to start the service by hand)
    // goes once the activation is done: the service it asked for answers.
    // A connect that failed for it goes on by itself, as the user asked.
    if (installTrouble_ && tunnel_->install().isReady()) {
        const bool shown = upkeep_->trouble() == installTrouble_;
        installTrouble_.reset();
        if (shown) {
            setTrouble(std::nullopt);
            if (phase_.isFailed()) {
                qCInfo(tunnelLog).noquote() << "connect road: the service answers now, connecting";
                QMetaObject::invokeMethod(
                    this,
                    [this, attempt = attempt_] {
                        if (attempt_ == attempt && phase_.isFailed()) connect();
                    },
                    Qt::QueuedConnection);
            }
        }
    }
    // While the service holds the network closed, its reason is the note;
    // once it no longer does, its note goes, and no other one.
    if (const std::optional<QString>& held = tunnel_->heldReason(); held != heldReason_) {
        if (held)
            setTrouble(held);
        else if (upkeep_->trouble() == heldReason_)
            setTrouble(std::nullopt);
        heldReason_ = held;
    }
    switch (tunnel_->status()) {
        case DesktopTunnel::Status::off: {
            if (attempting_ && !sawProgress_) {
                // No progress yet: the extension may still be activating.
                if (tunnel_->install().kind() == DesktopTunnel::Install::Kind::needsApproval)
                    advance(PhaseEvent::awaitingApproval, Phase::approving());
                else
                    advance(PhaseEvent::activating, Phase::starting());
                return;
            }
            exitCheck_->cancel();
            coreWatch_->stop();
            const bool wasOn = phase_.isOn();
            publish(since_, std::optional<QDateTime>());
            meter_->forgetCore();
            if (wasOn) meter_->forgetPings();
            if (attempting_) {
                attempting_ = false;
                // The service's reason, when it gave one, is the note already.
                if (!heldReason_) setTrouble(lostOnTheWay());
                qCInfo(tunnelLog).noquote() << "connect road: the tunnel went down on its way up:"
                                            << upkeep_->trouble().value_or(QString());
                advance(PhaseEvent::attemptLost, Phase::failed(notConnected()));
            } else if (!phase_.isFailed()) {
                if (session_->hasSetup())
                    advance(PhaseEvent::tunnelDown, Phase::off());
                else
                    advance(PhaseEvent::setupMissing, Phase::noSetup());
            }
            if (onExitChanged) onExitChanged();
            break;
        }
        case DesktopTunnel::Status::connecting:
            sawProgress_ = true;
            if (!phase_.isOn()) advance(PhaseEvent::tunnelRising, Phase::starting());
            break;
        case DesktopTunnel::Status::connected:
            sawProgress_ = true;
            publish(since_, tunnel_->connectedSince());
            if (!phase_.isOn() && !exitCheck_->running()) verify();
            break;
        case DesktopTunnel::Status::disconnecting:
            break;
    }
}

void ConnectionModel::verify() {
    const auto& p = session_->profile().profile();
    exitCheck_->start(p && p->foreign);
}

void ConnectionModel::exitSeen(const TunnelExit& exit) {
    QPointer<ConnectionModel> self(this);
    attempting_ = false;
    advance(PhaseEvent::exitSeen, Phase::on(exit));
    publish(since_, tunnel_->connectedSince());
    if (onExitChanged) onExitChanged();
    if (!self) return;
    if (onConnected) onConnected();
    if (!self) return;
    coreWatch_->start();
}

void ConnectionModel::exitMissing() {
    attempting_ = false;
    // The tunnel is up but carries nothing: a key that asked to skip the
    // certificate check is the likeliest why, and the user sees nothing
    // else of it.
    setTrouble(ExitCheck::certificateNote(startedConfig_, startedPinned_));
    advance(PhaseEvent::exitMissing, Phase::failed(quelt::tr("Интернет через сервер не идёт")));
    tunnel_->stop();
}

void ConnectionModel::disconnect() {
    attempting_ = false;
    ++attempt_;
    exitCheck_->cancel();
    tunnel_->stop();
    if (session_->hasSetup())
        advance(PhaseEvent::disconnected, Phase::off());
    else
        advance(PhaseEvent::setupMissing, Phase::noSetup());
}

void ConnectionModel::approve() {
    if (phase_.kind() == PhaseKind::approving) {
        tunnel_->promptInstall();
        return;
    }
    if (!phase_.isOn() || !updateDue_ || updating_) return;
    updateWhileOn(attempt_);
}

// The service first, the tunnel after: the tunnel runs on over the service
// it has until the new one is approved, installed and answers.
QCoro::Task<void> ConnectionModel::updateWhileOn(quint64 attempt) {
    QPointer<ConnectionModel> self(this);
    updating_ = true;
    const std::optional<QDateTime> before = tunnel_->connectedSince();
    // The press is given: the activation asks for the password at once.
    tunnel_->approveAhead();
    const bool replaced = co_await tunnel_->ensureExtension();
    if (!self) co_return;
    updating_ = false;
    // A stop or a connect of the user's own meanwhile stands.
    if (attempt_ != attempt) co_return;
    if (!replaced) {
        // Closed by the user: nothing to say. Any other reason (a refused
        // password, the service's own sentence of what to run where no
        // service manager replaces it) stands under the status line.
        if (tunnel_->install().kind() == DesktopTunnel::Install::Kind::failed &&
            !tunnel_->cancelledByUser()) {
            upkeep_->setTroubleUntied(tunnel_->install().text());
            installTrouble_ = tunnel_->install().text();
        }
        co_return;
    }
    switch (phase_.kind()) {
        case PhaseKind::on:
            // Still the connection of the older service: restarted once,
            // through the new one.
            if (tunnel_->connectedSince() == before) reconnectIfOn();
            break;
        case PhaseKind::starting:
            // The new service brings its kept-on tunnel up already.
            break;
        case PhaseKind::off:
        case PhaseKind::failed:
            // The older service took its tunnel with it (holding the lock
            // for this start, where it can).
            connectFor(true);
            break;
        case PhaseKind::approving:
        case PhaseKind::noSetup:
            break;
    }
}

void ConnectionModel::reconnectIfOn() {
    const PhaseKind k = phase_.kind();
    if (k != PhaseKind::on && k != PhaseKind::starting) return;
    // Stopped in order to start again: the service's lock stands through
    // the pause, so nothing leaves around the tunnel until the new start is
    // up; only the user's stop gives the network back.
    tunnel_->stopForRestart();
    reconnectLater(attempt_);
}

QCoro::Task<void> ConnectionModel::reconnectLater(quint64 attempt) {
    QPointer<ConnectionModel> self(this);
    const auto sleeper = env_.sleeper;
    co_await sleeper->sleep(reconnectPause);
    // A disconnect (or another attempt) during the pause keeps the tunnel down.
    if (!self || attempt_ != attempt) co_return;
    connectFor(true);
}

// MARK: switches

void ConnectionModel::setGames(bool on) {
    if (on == gamesOn_) return;
    publish(gamesOn_, on);
    env_.defaults->setValue(gamesOnKey, on);
    restartFor(RestartCause::gamesSwitch);
}

void ConnectionModel::setKeepOn(bool on) {
    publish(keepOn_, on);
    env_.defaults->setValue(keepOnKey, on);
    tunnel_->setKeepOn(on);
}

// MARK: the core's measurements and direct probes

void ConnectionModel::refreshCore() {
    coreWatch_->refresh();
}

void ConnectionModel::take(const CoreObservation& observation) {
    meter_->take(observation, session_->entrances());
}

void ConnectionModel::measurePings(bool force) {
    if (meter_->isMeasuring() || phase_.isOn() || isBusy()) return;
    if (!session_->profile().config()) return;
    meter_->measure(force, session_->entrances(), session_->profile().document());
}

}  // namespace vesk
