#include "DesktopTunnel.h"

#include "base/Localized.h"
#include "tunnel/TunnelLog.h"
#include "vpn/ServiceActivation.h"

#include <QMetaEnum>
#include <QPointer>

#include <utility>

using quelt::tunnelLog;

namespace vesk {

using platform::ExtensionActivation;
using platform::TunnelConfiguration;
using platform::TunnelError;
using platform::TunnelSession;
using platform::TunnelSettings;

// A caller of ensureExtension() suspended until the activation's outcome. It
// lives in the caller's coroutine frame; finishInstall() may settle it before
// it suspends (an owner's onChange can cancel at once), so it keeps a flag.
class DesktopTunnel::Waiter {
public:
    bool await_ready() const noexcept { return done_; }
    void await_suspend(std::coroutine_handle<> h) noexcept { handle_ = h; }
    bool await_resume() const noexcept { return ok_; }

    void settle(bool ok) {
        ok_ = ok;
        done_ = true;
        if (handle_) std::exchange(handle_, {}).resume();
    }

private:
    std::coroutine_handle<> handle_;
    bool ok_ = false;
    bool done_ = false;
};

namespace {

// What the coroutine machinery awaits: it may copy the awaitable, so the
// waiter itself stays put and is reached through this pointer.
struct WaiterRef {
    DesktopTunnel::Waiter* waiter;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> h) noexcept;
    bool await_resume() const noexcept;
};

bool WaiterRef::await_ready() const noexcept {
    return waiter->await_ready();
}
void WaiterRef::await_suspend(std::coroutine_handle<> h) noexcept {
    waiter->await_suspend(h);
}
bool WaiterRef::await_resume() const noexcept {
    return waiter->await_resume();
}

// How often, and how long between, the status of a tunnel being stopped for
// a restart is checked: at most 8 s in all.
constexpr int kStopChecks = 80;
constexpr double kStopCheckPause = 0.1;

}  // namespace

DesktopTunnel::DesktopTunnel(std::shared_ptr<platform::TunnelPreferences> preferences,
                             std::shared_ptr<platform::ExtensionActivation> activation,
                             std::shared_ptr<quelt::Sleeper> sleeper, QObject* parent)
    : QObject(parent),
      preferences_(std::move(preferences)),
      activation_(std::move(activation)),
      sleeper_(std::move(sleeper)) {
    connect(preferences_.get(), &platform::TunnelPreferences::statusChanged, this, [this] {
        readStatus();
        // A service answers anew while the activation waits for the user's
        // press, or after it failed in its own words (the command to start
        // it by hand): it may be the one the activation asks for, and a look
        // at it ends the wait or the failure.
        if (install_.kind() == Install::Kind::needsApproval ||
            (install_.isFailed() && failedInServiceWords_))
            activation_->checkInstalled();
    });
    connect(activation_.get(), &ExtensionActivation::needsApproval, this,
            &DesktopTunnel::needsApproval);
    connect(activation_.get(), &ExtensionActivation::finished, this, &DesktopTunnel::finished);
    connect(activation_.get(), &ExtensionActivation::failed, this, &DesktopTunnel::failed);
    connect(activation_.get(), &ExtensionActivation::promptChanged, this, [this](bool open) {
        if (promptOpen_ == open) return;
        promptOpen_ = open;
        notify();
    });
    connect(activation_.get(), &ExtensionActivation::startingChanged, this, [this](bool starting) {
        if (serviceStarting_ == starting) return;
        serviceStarting_ = starting;
        notify();
    });
    connect(activation_.get(), &ExtensionActivation::slowChanged, this, [this](bool slow) {
        if (serviceSlow_ == slow) return;
        serviceSlow_ = slow;
        emit serviceSlowChanged();
    });
    connect(activation_.get(), &ExtensionActivation::updateDue, this, [this](bool due) {
        if (updateDue_ == due) return;
        updateDue_ = due;
        notify();
    });
}

// Callers still waiting for an activation stay suspended: nothing may touch
// this object once it is gone. The controller lives as long as the process.
DesktopTunnel::~DesktopTunnel() = default;

DesktopTunnel::Status DesktopTunnel::statusFor(int raw) {
    switch (raw) {
        case TunnelSession::connecting:
        case TunnelSession::reasserting:
            return Status::connecting;
        case TunnelSession::connected:
            return Status::connected;
        case TunnelSession::disconnecting:
            return Status::disconnecting;
        default:
            return Status::off;
    }
}

std::optional<QDateTime> DesktopTunnel::connectedSince() const {
    if (!manager_) return std::nullopt;
    TunnelSession* session = manager_->session();
    if (!session) return std::nullopt;
    return session->connectedDate();
}

void DesktopTunnel::notify() {
    if (onChange) onChange();
}

void DesktopTunnel::readStatus() {
    Status next = Status::off;
    std::optional<QString> reason;
    if (manager_) {
        if (TunnelSession* session = manager_->session()) {
            next = statusFor(session->status());
            reason = session->reason();
        }
    }
    if (next == status_ && reason == heldReason_) return;
    qCInfo(tunnelLog, "tunnel status handed on: %s %s",
           QMetaEnum::fromType<Status>().valueToKey(int(next)),
           reason ? qUtf8Printable(*reason) : "(no reason)");
    status_ = next;
    heldReason_ = std::move(reason);
    notify();
}

QCoro::Task<void> DesktopTunnel::prepare() {
    QPointer<DesktopTunnel> self(this);
    auto loaded = co_await preferences_->loadAll();
    if (!self) co_return;
    // A failed load counts as no configuration: the next start makes one.
    manager_.reset();
    if (loaded) {
        for (const auto& config : *loaded) {
            const TunnelSettings& s = config->settings();
            if (s.tunnelProvider && s.providerBundleIdentifier == extensionId()) {
                manager_ = config;
                break;
            }
        }
    }
    readStatus();
    notify();
}

void DesktopTunnel::applyKeepOn(bool on, TunnelSettings& settings) {
    settings.onDemandEnabled = on;
    settings.onDemandRules.clear();
    if (on) settings.onDemandRules.append(TunnelSettings::OnDemandRule::connect);
}

void DesktopTunnel::configure(TunnelSettings& settings, bool keepOn) const {
    // Rebuilt whole at every start; the core configuration travels only in
    // the start options, never in the saved configuration.
    settings.tunnelProvider = true;
    settings.providerBundleIdentifier = extensionId();
    settings.serverAddress = QStringLiteral("Vesk");
    settings.disconnectOnSleep = false;
    settings.localizedDescription = QStringLiteral("Vesk");
    settings.enabled = true;
    applyKeepOn(keepOn, settings);
}

QCoro::Task<std::expected<void, DesktopTunnel::StartError>> DesktopTunnel::start(
    QString config, std::optional<QString> pinned, bool games, bool keepOn) {
    using Result = std::expected<void, StartError>;
    const auto notInstalled = [] { return Result(std::unexpect, TunnelFailure::notInstalled()); };
    const auto failedWith = [](const TunnelError& e) { return Result(std::unexpect, e); };

    QPointer<DesktopTunnel> self(this);
    const quint64 stopsBefore = stops_;
    std::shared_ptr<TunnelConfiguration> configuration;
    for (bool lookedAgain = false;;) {
        const bool wasReady = install_.isReady();
        const bool active = co_await ensureExtension();
        if (!self || !active) co_return notInstalled();

        configuration = manager_ ? manager_ : preferences_->makeNew();
        configure(configuration->settings(), keepOn);
        const std::optional<TunnelError> error = co_await configuration->save();
        if (!self) co_return notInstalled();
        if (!error) break;
        // An extension found ready earlier is taken at its word only while
        // its service is there: one stopped or removed since is looked for
        // again, and the activation says what it finds (its card, or the
        // command that starts it). A start called off meanwhile looks for
        // nothing: its activation would answer the next press with what it
        // found while the service was away.
        if (wasReady && !lookedAgain && unreachable(*error) && stops_ == stopsBefore) {
            qCInfo(tunnelLog).noquote() << "the service no longer answers: activation again";
            lookedAgain = true;
            install_ = Install::unknown();
            continue;
        }
        co_return failedWith(*error);
    }
    if (auto error = co_await configuration->loadBack()) co_return failedWith(*error);
    if (!self) co_return notInstalled();
    // Kept from here on, even when the start itself fails.
    manager_ = configuration;

    TunnelSession* session = configuration->session();
    if (!session) co_return notInstalled();

    const int now = session->status();
    if (now == TunnelSession::connected || now == TunnelSession::connecting ||
        now == TunnelSession::reasserting) {
        // Restart: stopped for the start that follows, so the service keeps
        // its lock standing meanwhile. The keep-on rule stays as saved: the
        // service never brings a stopped tunnel back by it, and switching
        // it off would give back the network the restart holds.
        session->stop(quelt::TunnelWire::StopFor::restart);
        // Held here: the pauses must outlive the controller if it goes first.
        const std::shared_ptr<quelt::Sleeper> sleeper = sleeper_;
        for (int check = 0; check < kStopChecks; ++check) {
            const int s = session->status();
            if (s == TunnelSession::disconnected || s == TunnelSession::invalid) break;
            // An interrupted pause counts as a full one.
            co_await sleeper->sleep(kStopCheckPause);
            if (!self) co_return notInstalled();
        }
        // Not stopped after all the checks: the start goes ahead and the
        // system's answer decides.
    }

    // An older service reads every option as a text, "pinned" empty for none.
    const quelt::TunnelWire::StartOptions options{
        config, pinned.value_or(QString()), games ? QStringLiteral("1") : QStringLiteral("0")};
    const std::optional<TunnelError> refused = co_await session->start(options);
    if (!self) co_return notInstalled();
    if (refused) {
        qCInfo(tunnelLog).noquote()
            << "start refused:" << refused->domain << refused->code << refused->description;
        co_return failedWith(*refused);
    }
    qCInfo(tunnelLog).noquote() << "start accepted";
    readStatus();
    co_return Result();
}

// Saves the switched-off keep-on rule, then sends the stop request, so the
// rule cannot bring the tunnel back. The stop is sent even when the
// controller is gone meanwhile: the user asked for it.
QCoro::Task<void> DesktopTunnel::saveThenStop(QPointer<DesktopTunnel> self,
                                              std::shared_ptr<TunnelConfiguration> configuration) {
    co_await configuration->save();  // a failed save is ignored
    if (TunnelSession* session = configuration->session())
        session->stop(quelt::TunnelWire::StopFor::user);
    if (self) self->readStatus();
}

void DesktopTunnel::stop() {
    // An approval given ahead was for the restart this stop may begin; a
    // stop of the user's own ends it.
    approvedAhead_ = false;
    ++stops_;
    if (!manager_) return;
    if (manager_->settings().onDemandEnabled) {
        applyKeepOn(false, manager_->settings());
        saveThenStop(QPointer<DesktopTunnel>(this), manager_);
        return;
    }
    if (TunnelSession* session = manager_->session())
        session->stop(quelt::TunnelWire::StopFor::user);
    readStatus();
}

void DesktopTunnel::stopForRestart() {
    // Not the user's stop: an approval given ahead stays for the start
    // that follows, and a start under way is not called off.
    if (!manager_) return;
    if (TunnelSession* session = manager_->session())
        session->stop(quelt::TunnelWire::StopFor::restart);
    readStatus();
}

QCoro::Task<void> DesktopTunnel::setKeepOn(bool on) {
    if (!manager_) co_return;
    std::shared_ptr<TunnelConfiguration> configuration = manager_;
    // With the tunnel off a connect rule would start it by itself; the next
    // start applies the requested value.
    applyKeepOn(status_ != Status::off ? on : false, configuration->settings());
    co_await configuration->save();      // failures are ignored
    co_await configuration->loadBack();  // likewise
}

QCoro::Task<std::optional<CoreObservation>> DesktopTunnel::observatory() {
    if (status_ != Status::connected || !manager_) co_return std::nullopt;
    std::shared_ptr<TunnelConfiguration> configuration = manager_;
    TunnelSession* session = configuration->session();
    if (!session) co_return std::nullopt;
    const std::optional<QByteArray> answer =
        co_await session->sendProviderMessage(CoreObservation::request());
    if (!answer) co_return std::nullopt;
    co_return CoreObservation::fromAnswer(*answer);
}

QCoro::Task<bool> DesktopTunnel::ensureExtension() {
    if (install_.isReady()) co_return true;
    QPointer<DesktopTunnel> self(this);
    Waiter waiter;
    waiting_.append(&waiter);
    if (waiting_.size() == 1) {
        // The first waiter submits the request; later ones join it.
        install_ = Install::installing();
        notify();
        if (!self) co_return false;
        if (!waiter.await_ready()) activation_->submitActivation(extensionId());
    }
    const bool ok = co_await WaiterRef{&waiter};
    co_return self ? ok : false;
}

void DesktopTunnel::cancelInstall() {
    finishInstall(Install::unknown(), false);
}

void DesktopTunnel::promptInstall() {
    if (install_.kind() != Install::Kind::needsApproval) return;
    activation_->submitActivation(extensionId());
}

void DesktopTunnel::checkExtension() {
    activation_->checkInstalled();
}

void DesktopTunnel::approveAhead() {
    approvedAhead_ = true;
    // A ready extension is not asked again by itself: the replacement needs
    // a new request.
    if (install_.isReady()) install_ = Install::unknown();
}

void DesktopTunnel::finishInstall(Install state, bool ok, bool inServiceWords,
                                  bool cancelledByUser) {
    QPointer<DesktopTunnel> self(this);
    install_ = std::move(state);
    approvedAhead_ = false;
    failedInServiceWords_ = inServiceWords;
    cancelledByUser_ = cancelledByUser;
    // Emptied before anyone resumes, so each waiter is resumed exactly once.
    const QList<Waiter*> taken = std::exchange(waiting_, {});
    for (Waiter* waiter : taken) waiter->settle(ok);
    if (self) notify();
}

void DesktopTunnel::needsApproval() {
    if (std::exchange(approvedAhead_, false)) {
        // The user's press came before the request asked for it.
        activation_->submitActivation(extensionId());
        return;
    }
    install_ = Install::needsApproval();
    notify();
}

void DesktopTunnel::finished(int result) {
    if (result == ExtensionActivation::completed) {
        finishInstall(Install::ready(), true);
    } else {
        finishInstall(Install::failed(
                          quelt::tr("Перезагрузи компьютер — подключение заработает после этого.")),
                      false);
    }
}

void DesktopTunnel::failed(const TunnelError& error) {
    qCCritical(tunnelLog, "расширение не встало: %s %lld %s", qUtf8Printable(error.domain),
               static_cast<long long>(error.code), qUtf8Printable(error.description));
    const bool cancelled = error.domain == TunnelError::extensionDomain() &&
                           (error.code == TunnelError::requestCanceled ||
                            error.code == TunnelError::requestSuperseded);
    QPointer<DesktopTunnel> self(this);
    finishInstall(Install::failed(words(error)), false, serviceWords(error).has_value(), cancelled);
    // The service may have come up while the activation decided (started by
    // hand, say): the status change that told so came before this failure,
    // which only a look ends. One look now, as that change would have made.
    if (self && failedInServiceWords_) activation_->checkInstalled();
}

bool DesktopTunnel::unreachable(const TunnelError& error) {
    return error.domain == platform::ServiceActivation::serviceDomain() &&
           error.code == qint64(quelt::TunnelWire::ErrorCode::unreachable);
}

std::optional<QString> DesktopTunnel::serviceWords(const TunnelError& error) {
    // The tunnel service words its own failures for the user (a missing
    // core, a refused installation): they are shown as they came.
    if (error.domain != platform::ServiceActivation::serviceDomain() ||
        error.description.trimmed().isEmpty())
        return std::nullopt;
    return error.description;
}

QString DesktopTunnel::words(const TunnelError& error) {
    if (const auto own = serviceWords(error)) return *own;
    if (error.domain != TunnelError::extensionDomain())
        return quelt::tr("Подключение не установилось.");
    switch (error.code) {
        case TunnelError::requestCanceled:
        case TunnelError::requestSuperseded:
            return quelt::tr("Установку подключения отменили.");
        case TunnelError::authorizationRequired:
            return quelt::tr("Система не дала разрешения. Попробуй ещё раз.");
        case TunnelError::unsupportedParentLocation:
            return quelt::tr("Перенеси Vesk в папку «Программы» и открой оттуда.");
        default:
            return quelt::tr("Подключение не установилось (%lld).", error.code);
    }
}

}  // namespace vesk
