#include "TunnelService.h"

#include "ServiceRefusals.h"
#include "tunnel/TunnelLog.h"

#include "HeldClosed.h"
#include "MetricsListener.h"
#include "network/LinkAddresses.h"
#include "network/TunDevice.h"

#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <net/if.h>
#include <unistd.h>

namespace vesk::tunnel {

using quelt::tunnelLog;

using namespace Qt::StringLiterals;

namespace {

namespace Wire = quelt::TunnelWire;
using Wire::ErrorCode;
using Wire::Operation;
using Wire::Status;
// The core comes up within this time of its start, looked at every 100 ms.
constexpr qint64 coreUpMs = 15000;
// A restart's start comes 1.2 s after its stop, after the application's
// own road (a setup fetched, the games' routes worked out); one that has
// not come in this time will not: the hold ends (see restartHoldExpired).
constexpr int restartHoldMs = 30000;

// A free loopback port for the core's metrics (the core binds it a moment
// later).
quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

// The system's commands where the settings name none (nft: the keeper's).
TunnelService::Settings withDefaults(TunnelService::Settings settings) {
    if (!settings.runner) settings.runner = PolicyRoutes::systemRunner();
    // The addresses, read at every change of the network, from the kernel
    // in this process: no program started for them.
    if (!settings.reader)
        settings.reader = LinkAddresses::answeringAddresses(PolicyRoutes::systemReader());
    return settings;
}

FirewallKeeper::Settings firewallOf(const TunnelService::Settings& settings) {
    return {settings.routes, settings.coreUser.uid, settings.reader, settings.firewall,
            settings.firewallListing};
}

}  // namespace

TunnelService::TunnelService(Settings settings, QObject* parent)
    : QObject(parent),
      settings_(withDefaults(std::move(settings))),
      store_(settings_.stateFolder),
      firewall_(firewallOf(settings_), [this] { return active_ || lock_.closed(); }),
      lock_({settings_.routes, settings_.runner, settings_.reader, ipv6_}, firewall_),
      hold_(store_, restartHoldMs) {
    connect(&firewall_, &FirewallKeeper::networkChanged, this, &TunnelService::networkChanged);
    connect(&firewall_, &FirewallKeeper::tableRegained, this, &TunnelService::firewallBack);
    connect(&firewall_, &FirewallKeeper::removed, this, [this] {
        if (!active_) setReason(std::nullopt);
    });
    interfaceTimer_.setInterval(100);
    connect(&interfaceTimer_, &QTimer::timeout, this, &TunnelService::waitForInterface);
    restartTimer_.setSingleShot(true);
    connect(&restartTimer_, &QTimer::timeout, this, &TunnelService::launch);
    connect(&hold_, &RestartHold::expired, this, &TunnelService::restartHoldExpired);
}

TunnelService::~TunnelService() {
    // A service that never had the socket made nothing: what stands is the
    // running service's.
    if (!owner_) return;
    if (core_) {
        core_->disconnect(this);
        core_->kill();
        core_->waitForFinished(3000);
    }
    // A kept-on tunnel stays closed while the service is away (a restart, a
    // shutdown): its traffic waits for the service, it never goes around;
    // the firewall stays too. So does a restart's hold, kept or not: the
    // service that follows (an update) holds on for what is left of its
    // bound.
    if (((active_ && keptOn()) || hold_.holds()) && lock_.closed()) {
        PolicyRoutes::run(PolicyRoutes::shut(settings_.routes), settings_.runner);
        return;
    }
    hold_.end();
    tearDown();
}

void TunnelService::begin() {
    owner_ = true;

    // A kept-on tunnel comes back by itself; anything else an earlier run
    // left goes.
    std::optional<StartOptions> kept;
    if (keptOn()) kept = store_.loadStart();
    // The kept start is prepared again under this service's rules: a
    // configuration an older service let through but this one refuses never
    // runs, also not after an update. Nor does the tunnel open for it: it
    // stays closed and kept, and says why, until the user connects anew or
    // turns keep-on off.
    std::optional<quelt::CoreDocument> keptDocument;
    std::expected<QString, PrepareFailure> keptConfig = QString();
    const quint16 keptPort = kept ? freeLoopbackPort() : 0;
    if (kept) {
        keptConfig = prepare(*kept, keptPort, &keptDocument);
        if (!keptConfig) {
            qCWarning(tunnelLog) << "kept-on configuration refused, held closed"
                                 << int(keptConfig.error().kind());
            keptRefused_ = keptConfig.error();
        }
    }
    // A restart's hold that the service before this one left (replaced
    // between the application's stop and its start) holds on: its table
    // and rules stand, and are made what this service's lock wants.
    const bool held = hold_.carryOver();
    if (!kept && !held) {
        store_.forgetStart();
        tearDown();
    }
    firewall_.watch();
    if (kept) {
        runningOptions_ = std::move(kept);
        if (keptConfig) runningConfig_ = std::move(*keptConfig);
        runningDocument_ = std::move(keptDocument);
        metricsPort_ = keptPort;
        resuming_ = true;
    }
    if (held && !holdCarriedOver()) {
        hold_.end();
        if (!kept) tearDown();
    }
}

bool TunnelService::holdCarriedOver() {
    if (!interfaceUsable() || !firewall_.write() || !close()) {
        qCWarning(tunnelLog) << "restart's hold of the service before not kept: lock failed";
        return false;
    }
    qCInfo(tunnelLog) << "lock held on for the restart the service before began";
    return true;
}

void TunnelService::resume() {
    if (!std::exchange(resuming_, false)) return;
    // One whose start was refused comes back closed, without its core: no
    // tunnel resumes.
    if (keptRefused_)
        qCInfo(tunnelLog) << "kept-on tunnel back, held closed: its start stays refused";
    else
        qCInfo(tunnelLog) << "kept-on tunnel resumed";
    active_ = true;
    // It was up before: failures of its core are retried as for any
    // kept-on tunnel, until the user stops it or turns keep-on off.
    cameUp_ = true;
    restarts_ = 0;
    launch();
}

std::optional<Wire::Settings> TunnelService::savedSettings() const {
    return store_.load();
}

bool TunnelService::save(const Wire::Settings& settings) {
    const bool wasKept = keptOn();
    if (!store_.save(settings)) return false;
    keepOnChanged(wasKept && !keptOn());
    return true;
}

bool TunnelService::closeKept(const Settings& settings) {
    const TunnelStore store(settings.stateFolder);
    const std::optional<Wire::Settings> saved = store.load();
    if (!saved || !saved->keepsOn() || !store.loadStart()) return true;
    // The table alone where it can be written: it holds every send, bound
    // ones too. The service adds the rules once it starts.
    const FirewallKeeper::Settings firewall = firewallOf(settings);
    if (FirewallKeeper::writeOnce(firewall)) {
        qCInfo(tunnelLog) << "kept-on tunnel closed until the service starts";
        return true;
    }
    // Without a table the rules are the lock: nothing leaves but into the
    // tunnel, which holds it until the service brings the tunnel up.
    const Settings withCommands = withDefaults(settings);
    const PolicyRoutes::OnLink onLink =
        PolicyRoutes::readOnLink(settings.routes, withCommands.reader);
    const Exceptions exceptions{settings.coreUser.uid, onLink.four, onLink.six, onLink.dhcp4};
    if (!PolicyRoutes::applyLock(settings.routes, exceptions, PolicyRoutes::ipv6Enabled(),
                                 withCommands.runner))
        return false;
    qCWarning(tunnelLog) << "kept-on tunnel closed by the routes alone: no firewall, so sockets "
                            "bound to a device are not held";
    return true;
}

QJsonObject TunnelService::start(const Wire::StartOptions& sent) {
    const std::optional<StartOptions> options = StartOptions::of(sent);
    if (!CoreLauncher::checkedProgram(settings_.core)) {
        qCWarning(tunnelLog) << "core missing";
        const TunnelEnding missing(TunnelEnding::Cause::coreMissing);
        refusedWhileHeld(missing.words());
        return missing.refusal();
    }

    const quint16 port = freeLoopbackPort();
    std::optional<quelt::CoreDocument> document;
    std::expected<QString, PrepareFailure> prepared = prepare(*options, port, &document);
    if (!prepared) {
        qCWarning(tunnelLog) << "configuration refused" << int(prepared.error().kind());
        refusedWhileHeld(prepared.error().errorDescription());
        return Wire::refusal(ErrorCode::refusedConfiguration, prepared.error().errorDescription());
    }
    // The start a restart's hold waited for has come.
    hold_.pause();

    // A running tunnel makes way for the new one; its rules stay, so nothing
    // leaks while the core changes.
    restartTimer_.stop();
    interfaceTimer_.stop();
    if (core_) {
        core_->disconnect(this);
        core_->kill();
        core_->waitForFinished(3000);
        delete core_;
        PolicyRoutes::run(PolicyRoutes::shut(settings_.routes), settings_.runner);
    }
    // An interface of that name that the service did not make for the core
    // would carry the system's traffic to someone else.
    if (!interfaceUsable()) {
        qCWarning(tunnelLog) << "tunnel interface busy";
        const TunnelEnding busy(TunnelEnding::Cause::interfaceBusy);
        end(busy);
        return busy.refusal();
    }
    // Without the firewall a program could send around the tunnel: the
    // tunnel does not start at all.
    if (!firewall_.holds() && !firewall_.write()) {
        const TunnelEnding noTable(TunnelEnding::Cause::noFirewall);
        end(noTable);
        return noTable.refusal();
    }
    active_ = true;
    runningOptions_ = *options;
    runningConfig_ = std::move(*prepared);
    runningDocument_ = std::move(document);
    metricsPort_ = port;
    restarts_ = 0;
    cameUp_ = false;
    keptRefused_.reset();
    retrying_.reset();
    keepStart();
    ended_.reset();
    launch();
    // A start given up at once is refused with its reason: no status
    // change may follow for the application to read it from.
    if (!active_ && ended_) return ended_->refusal();
    return Wire::accepted();
}

std::expected<QString, PrepareFailure> TunnelService::prepare(
    const StartOptions& options, quint16 port, std::optional<quelt::CoreDocument>* document) {
    // The core's traffic is known by its account, not by a mark: a document
    // that sets one is refused. The interface is the service's, its MTU too.
    const CoreRuntime runtime{settings_.routes.tunName, port, settings_.routes.mtu};
    return CorePreparation::prepare(options, runtime, document);
}

void TunnelService::launch() {
    if (!active_) {
        end();
        return;
    }
    const std::optional<QString> program = CoreLauncher::checkedProgram(settings_.core);
    if (!program) {
        qCWarning(tunnelLog) << "core missing";
        end(TunnelEnding(TunnelEnding::Cause::coreMissing));
        return;
    }
    if (!interfaceUsable()) {
        qCWarning(tunnelLog) << "tunnel interface busy";
        end(TunnelEnding(TunnelEnding::Cause::interfaceBusy));
        return;
    }
    // The firewall first, at every start of the core: whatever became of
    // the table meanwhile, the core starts behind it.
    if (!firewall_.write()) {
        // A kept-on tunnel stays closed by its rules alone, which need no
        // nft, and comes up once the table can be written; the status says
        // why meanwhile. A fresh start is refused where it is asked for.
        if (cameUp_ && keptOn() && holdClosed()) return;
        qCWarning(tunnelLog) << "firewall failed, tunnel ended";
        end(TunnelEnding(TunnelEnding::Cause::noFirewall));
        return;
    }
    if (!close()) {
        qCWarning(tunnelLog) << "routes failed";
        end(TunnelEnding(TunnelEnding::Cause::routesRefused));
        return;
    }
    // Closed as any kept-on tunnel between its cores, with no core to come.
    if (keptRefused_) {
        connectedDate_.reset();
        tell(Status::connecting, HeldClosed::keptStartRefused(*keptRefused_));
        return;
    }
    // The reason goes with the status that follows, in one event: a
    // retried core's stays until the tunnel is up.
    const bool hadReason = std::exchange(reason_, retrying_) != retrying_;
    // The core gets the device open: it needs neither the device node nor
    // any privilege. The service's own copy goes once the core has its own,
    // so that the device is held only while the core runs.
    const quelt::Descriptor tunnel = TunDevice::openDescriptor(settings_.routes.tunName);
    if (!tunnel) {
        qCWarning(tunnelLog) << "tunnel interface cannot be opened";
        end(TunnelEnding(TunnelEnding::Cause::deviceUnopened));
        return;
    }
    stopping_ = false;
    ending_.reset();
    connectedDate_.reset();
    if (status_ == Status::connecting && hadReason)
        emit statusChanged();
    else
        setStatus(Status::connecting);
    refreshCoreResolver();
    core_ = CoreLauncher::start(*program, settings_.coreUser, runningConfig_.toUtf8(), tunnel.get(),
                                this);
    connect(core_, &QProcess::finished, this, &TunnelService::coreEnded);
    connect(core_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) coreEnded();
    });
    qCInfo(tunnelLog) << "core starting";
    interfaceSince_.start();
    interfaceTimer_.start();
}

bool TunnelService::interfaceMadeFor(uid_t owner) const {
    const std::optional<QByteArray> shown = settings_.reader(
        {u"-d"_s, u"-j"_s, u"link"_s, u"show"_s, u"dev"_s, settings_.routes.tunName});
    return shown && TunDevice::madeFor(*shown, owner);
}

bool TunnelService::interfaceOurs() const {
    // Root's, as the service makes it; or the core account's, as an older
    // service made it (a kept-on tunnel across an update), which is made
    // anew before use.
    return interfaceMadeFor(0) || interfaceMadeFor(settings_.coreUser.uid);
}

bool TunnelService::interfaceUsable() const {
    return !TunDevice::exists(settings_.routes.tunName) || interfaceOurs();
}

bool TunnelService::close() {
    const RoutePlan& plan = settings_.routes;
    if (TunDevice::exists(plan.tunName) && !interfaceMadeFor(0))
        PolicyRoutes::run(PolicyRoutes::removeInterface(plan), settings_.runner);
    if (!TunDevice::exists(plan.tunName)) {
        lock_.forget();
        if (!PolicyRoutes::run(PolicyRoutes::makeInterface(plan), settings_.runner)) return false;
    } else {
        // The interface of an earlier start: brought up with its address again.
        QList<PolicyRoutes::Command> again = PolicyRoutes::makeInterface(plan);
        again.removeFirst();
        if (!PolicyRoutes::run(again, settings_.runner)) return false;
    }
    PolicyRoutes::run(PolicyRoutes::shut(plan), settings_.runner);
    return lock_.close(lock_.stand());
}

bool TunnelService::holdClosed() {
    // No route through the interface while no core holds it; the rules
    // send everything there, and so nowhere.
    PolicyRoutes::run(PolicyRoutes::shut(settings_.routes), settings_.runner);
    if (!lock_.close(lock_.stand())) return false;
    qCWarning(tunnelLog) << "kept-on tunnel held closed: no firewall";
    connectedDate_.reset();
    setReason(ServiceRefusals::words(ServiceRefusals::Sentence::heldWithoutTable));
    setStatus(Status::connecting);
    return true;
}

void TunnelService::firewallBack() {
    // A kept-on tunnel held closed for the table comes up now.
    if (active_ && !core_ && reason_ && !restartTimer_.isActive()) launch();
}

void TunnelService::setReason(std::optional<QString> reason) {
    if (reason == reason_) return;
    reason_ = std::move(reason);
    emit statusChanged();
}

void TunnelService::refreshCoreResolver() {
    // Written in place: the core's view is this very file, so a later
    // rewrite (the network's servers changed) reaches a running core.
    if (resolver_.available())
        ResolverLink::writeCoreFile(settings_.stateFolder, settings_.resolvedFile,
                                    PolicyRoutes::tunnelResolver());
}

void TunnelService::networkChanged(bool rulesChanged) {
    if (!lock_.closed()) return;
    if (core_) refreshCoreResolver();
    const bool up = status_ == Status::connected && core_ && core_->state() == QProcess::Running;
    // A device someone set down or deleted while the tunnel was up carries
    // nothing, and the kernel took the routes through it along: the tunnel
    // is not shown connected. Its core ends, saying why; a kept-on one is
    // started again, its device brought up or made anew first. The lock
    // stays meanwhile, so nothing goes around the tunnel.
    const bool deviceLost = up && !TunDevice::up(settings_.routes.tunName);
    const LockRules::Converged converged = lock_.converge(rulesChanged, up && !deviceLost);
    if (deviceLost) {
        qCWarning(tunnelLog) << "tunnel device set down or deleted, core ended";
        ending_ = TunnelEnding(TunnelEnding::Cause::deviceLost);
        core_->kill();
        return;
    }
    if (converged != LockRules::Converged::routesFailed) return;
    // A tunnel whose routes cannot be put back carries nothing: it is not
    // shown connected. Its core ends as when its routes were refused at
    // the start (a kept-on one is started again); a core already gone
    // from its device is told by its own end.
    if (!TunDevice::attached(settings_.routes.tunName)) return;
    ending_ = TunnelEnding(TunnelEnding::Cause::routesRefused);
    core_->kill();
}

void TunnelService::waitForInterface() {
    if (!core_ || core_->state() != QProcess::Running) return;
    // The core holds the device from its first moment; it is up once it has
    // read its configuration and serves its metrics, as its own account.
    if (!TunDevice::attached(settings_.routes.tunName) ||
        !MetricsListener::ownedBy(settings_.coreUser.uid, metricsPort_)) {
        if (interfaceSince_.hasExpired(coreUpMs)) {
            qCWarning(tunnelLog) << "core did not come up";
            interfaceTimer_.stop();
            ending_ = TunnelEnding(TunnelEnding::Cause::coreSilent);
            core_->kill();
        }
        return;
    }
    interfaceTimer_.stop();
    if (!PolicyRoutes::run(PolicyRoutes::open(settings_.routes, ipv6_), settings_.runner)) {
        qCWarning(tunnelLog) << "routes failed";
        active_ = false;
        ending_ = TunnelEnding(TunnelEnding::Cause::routesRefused);
        core_->kill();
        return;
    }
    const QByteArray name = settings_.routes.tunName.toUtf8();
    resolver_.set(int(::if_nametoindex(name.constData())), PolicyRoutes::tunnelResolver());
    connectedDate_ = QDateTime::currentDateTimeUtc();
    restarts_ = 0;
    cameUp_ = true;
    retrying_.reset();
    // Up: the restart that held the lock is over.
    hold_.end();
    qCInfo(tunnelLog) << "connected";
    tell(Status::connected, std::nullopt);
}

void TunnelService::coreEnded() {
    if (!core_) return;
    qCInfo(tunnelLog) << "core ended" << core_->exitCode();
    interfaceTimer_.stop();
    core_->disconnect(this);
    core_->deleteLater();
    core_ = nullptr;
    connectedDate_.reset();

    // A core that ended by itself once someone set its device down or
    // deleted it ended for that.
    if (!ending_ && status_ == Status::connected && !TunDevice::up(settings_.routes.tunName))
        ending_ = TunnelEnding(TunnelEnding::Cause::deviceLost);
    // A core that never brought its tunnel up would fail the same way on
    // every restart, and the start would never end: it ends now, so the
    // application can tell the user.
    if (!stopping_ && active_ && keptOn() && cameUp_) {
        // The rules stay and the route through the interface goes: the
        // system's traffic is dropped until the core is back.
        PolicyRoutes::run(PolicyRoutes::shut(settings_.routes), settings_.runner);
        const int pause = std::min(60000, settings_.restartPauseMs << std::min(restarts_, 16));
        ++restarts_;
        // The status says why from the first restart on, until the tunnel is
        // up again.
        const TunnelEnding::Cause why =
            ending_ ? ending_->cause()
                    : (status_ == Status::connected ? TunnelEnding::Cause::coreStopped
                                                    : TunnelEnding::Cause::coreFailed);
        ending_.reset();
        retrying_ = HeldClosed::coreRetrying(why, restarts_);
        tell(Status::connecting, retrying_);
        restartTimer_.start(pause);
        return;
    }
    // Ended by the user's stop, or given up by the service: the user is
    // told why unless they asked for it.
    if (stopping_ || (!active_ && !ending_)) {
        end();
        return;
    }
    end(ending_.value_or(TunnelEnding(cameUp_ ? TunnelEnding::Cause::coreStopped
                                              : TunnelEnding::Cause::coreFailed)));
}

void TunnelService::stop(Wire::StopFor why) {
    // A restart's stop keeps the lock of a tunnel that is wanted, or that
    // an earlier restart holds; with neither there is no lock to keep. The
    // user's stop ends any hold.
    if (why == Wire::StopFor::restart && (active_ || hold_.holds()))
        hold_.begin();
    else
        hold_.end();
    restartTimer_.stop();
    interfaceTimer_.stop();
    active_ = false;
    // A kept-on tunnel's start stays kept through a restart: a service
    // restarted meanwhile brings it back instead of opening the network.
    if (!hold_.holds()) store_.forgetStart();
    if (core_ && core_->state() != QProcess::NotRunning) {
        stopping_ = true;
        setStatus(Status::disconnecting);
        core_->terminate();
        QTimer::singleShot(3000, core_, [core = core_] { core->kill(); });
        return;
    }
    end();
}

void TunnelService::end(std::optional<TunnelEnding> why) {
    restartTimer_.stop();
    interfaceTimer_.stop();
    active_ = false;
    ending_.reset();
    ended_ = why;
    keptRefused_.reset();
    retrying_.reset();
    if (hold_.holds() && holdForRestart(why)) return;
    hold_.end();
    store_.forgetStart();
    tearDown();
    // A table nft could not remove still holds the machine's traffic: the
    // status says so until it is gone. Otherwise a tunnel the service gave
    // up says why, until the next start or stop.
    std::optional<QString> reason;
    if (firewall_.removing())
        reason = ServiceRefusals::words(ServiceRefusals::Sentence::tableNotRemoved);
    else if (why)
        reason = why->words();
    const bool told = reason != reason_;
    reason_ = std::move(reason);
    // A reason is news also where the status stays: a start given up
    // before the tunnel was on its way.
    if (status_ != Status::disconnected)
        setStatus(Status::disconnected);
    else if (told)
        emit statusChanged();
}

bool TunnelService::keptOn() const {
    const std::optional<Wire::Settings> saved = store_.load();
    return saved && saved->keepsOn();
}

void TunnelService::keepStart() {
    if (active_ && keptOn() && runningOptions_)
        store_.saveStart(*runningOptions_);
    else
        store_.forgetStart();
}

bool TunnelService::holdForRestart(const std::optional<TunnelEnding>& why) {
    // The table stays (the keeper wants it while the rules are closed) and
    // so do the rules; the tunnel's routes go, so the rules send the
    // system's traffic nowhere until the next core is up.
    PolicyRoutes::run(PolicyRoutes::shut(settings_.routes), settings_.runner);
    if (!lock_.closed() || !lock_.close(lock_.stand())) {
        qCWarning(tunnelLog) << "lock not kept for the restart: its rules failed";
        return false;
    }
    connectedDate_.reset();
    if (why) {
        qCWarning(tunnelLog) << "restart's start failed, held closed" << int(why->cause());
        tell(Status::connecting, HeldClosed::restartFailed(why->words()));
        return true;
    }
    qCInfo(tunnelLog) << "lock kept for the restart";
    tell(Status::disconnected, std::nullopt);
    hold_.await();
    return true;
}

void TunnelService::refusedWhileHeld(const QString& sentence) {
    // A running tunnel stays as it is; only the wait of a hold is told.
    if (!hold_.holds() || active_) return;
    hold_.pause();
    connectedDate_.reset();
    tell(Status::connecting, HeldClosed::restartFailed(sentence));
}

void TunnelService::restartHoldExpired() {
    if (!hold_.holds() || active_) return;
    // The application is gone, or stuck, between its stop and its start.
    // A kept-on tunnel comes back by itself, as after the service's own
    // restart; any other gives the network back, as the user's keep-on
    // setting asks: a restart's stop never holds the machine closed for
    // longer than keep-on itself would.
    if (keptOn() && runningOptions_ && !runningConfig_.isEmpty()) {
        qCInfo(tunnelLog) << "no start after the restart's stop: kept-on tunnel brought back";
        active_ = true;
        cameUp_ = true;
        restarts_ = 0;
        keepStart();
        launch();
        return;
    }
    qCInfo(tunnelLog) << "no start after the restart's stop: network given back";
    hold_.end();
    end();
}

void TunnelService::keepOnChanged(bool turnedOff) {
    // Keep-on turned off gives the network back that a restart holds: a
    // start under way goes on as any other, and nothing waits for one.
    if (turnedOff && hold_.holds()) {
        hold_.end();
        if (!active_) {
            end();
            return;
        }
    }
    keepStart();
    // Keep-on turned off while the core waits for its restart: the tunnel
    // ends as any unkept one does, for its core; one held closed for its
    // table ends for that.
    if (!keptOn() && active_ && !core_) {
        // A refused kept start waited only for this: the user's own doing.
        if (keptRefused_)
            end();
        else
            end(TunnelEnding(restartTimer_.isActive() ? TunnelEnding::Cause::coreStopped
                                                      : TunnelEnding::Cause::noFirewall));
    }
}

void TunnelService::tell(Status status, std::optional<QString> reason) {
    const bool told = reason != reason_;
    reason_ = std::move(reason);
    if (status != status_)
        setStatus(status);
    else if (told)
        emit statusChanged();
}

void TunnelService::setStatus(Status status) {
    if (status == status_) return;
    status_ = status;
    // Every change of status is a look at the table too.
    firewall_.look();
    emit statusChanged();
}

Wire::StatusReport TunnelService::statusReport() const {
    return {status_,
            connectedDate_ ? std::optional(connectedDate_->toMSecsSinceEpoch()) : std::nullopt,
            reason_};
}

void TunnelService::tearDown() {
    resolver_.revert();
    PolicyRoutes::remove(settings_.routes, settings_.runner);
    lock_.forget();
    // Also the table an earlier run left: nothing stays once no tunnel is.
    firewall_.remove();
    // Only the interface made for the core goes; someone else's stays.
    if (TunDevice::exists(settings_.routes.tunName) && interfaceOurs())
        PolicyRoutes::run(PolicyRoutes::removeInterface(settings_.routes), settings_.runner);
}

}  // namespace vesk::tunnel
