// The application's controller of the system-wide tunnel. The tunnel itself
// runs in a separate extension that carries the proxy core; this controller
// has the extension activated, keeps the application's single tunnel
// configuration (with its keep-on rule), starts the tunnel with the core
// configuration as start options, stops it, follows its status and asks the
// extension for the core's measurements.
//
// One instance lives on the GUI thread for the life of the process. It never
// blocks: waits are awaits on the injected sleeper and the platform layer.
#pragma once

#include "CoreObservation.h"
#include "TunnelFailure.h"

#include "base/Clock.h"
#include "vpn/ExtensionActivation.h"
#include "vpn/TunnelConfiguration.h"
#include "vpn/TunnelError.h"
#include "vpn/TunnelPreferences.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vesk {

class DesktopTunnel : public QObject {
    Q_OBJECT
public:
    // The bundle identifier of the tunnel extension.
    static QString extensionId() { return QStringLiteral("app.quelt.mac.tunnel"); }

    enum class Status { off, connecting, connected, disconnecting };
    Q_ENUM(Status)

    // Where the activation of the extension stands.
    class Install {
    public:
        enum class Kind { failed, unknown, installing, needsApproval, ready };

        static Install failed(QString text) { return Install(Kind::failed, std::move(text)); }
        static Install unknown() { return Install(Kind::unknown); }
        static Install installing() { return Install(Kind::installing); }
        static Install needsApproval() { return Install(Kind::needsApproval); }
        static Install ready() { return Install(Kind::ready); }

        Kind kind() const { return kind_; }
        bool isFailed() const { return kind_ == Kind::failed; }
        bool isReady() const { return kind_ == Kind::ready; }
        // The sentence for the user of a failed activation; empty otherwise.
        const QString& text() const { return text_; }

        bool operator==(const Install&) const = default;

    private:
        explicit Install(Kind kind, QString text = {}) : kind_(kind), text_(std::move(text)) {}
        Kind kind_;
        QString text_;
    };

    // A failed start: the controller's own failure, or the platform's error
    // as it came.
    using StartError = std::variant<TunnelFailure, platform::TunnelError>;

    DesktopTunnel(std::shared_ptr<platform::TunnelPreferences> preferences,
                  std::shared_ptr<platform::ExtensionActivation> activation,
                  std::shared_ptr<quelt::Sleeper> sleeper, QObject* parent = nullptr);
    ~DesktopTunnel() override;

    // Set by the owner; called after every change of status() or install(),
    // and once at the end of prepare().
    std::function<void()> onChange;

    Status status() const { return status_; }
    const Install& install() const { return install_; }
    // The activation's approval prompt is on the screen: asking again would
    // open nothing.
    bool promptOpen() const { return promptOpen_; }
    // The approved installation's service is starting: there is nothing to
    // approve meanwhile.
    bool serviceStarting() const { return serviceStarting_; }
    // The installed service was asked and has not answered for a while:
    // the activation waits on for it.
    bool serviceSlow() const { return serviceSlow_; }
    // The installed extension is another build than the application's
    // copy: the next activation replaces it (the approval says so).
    bool updateDue() const { return updateDue_; }
    // The failed install's text is the tunnel service's own sentence.
    bool failedInServiceWords() const { return failedInServiceWords_; }
    // The installation failed because the user closed its prompt: nothing
    // went wrong that needs saying while a tunnel runs on.
    bool cancelledByUser() const { return cancelledByUser_; }
    // When the system reports the current connection as established; nothing
    // without a configuration or a date.
    std::optional<QDateTime> connectedSince() const;
    // The tunnel service's sentence on why the status is what it is (the
    // network held closed while its firewall cannot be written); nothing
    // when it gives none.
    const std::optional<QString>& heldReason() const { return heldReason_; }

    // Finds the application's saved tunnel configuration and reads the status.
    QCoro::Task<void> prepare();
    // Activates the extension when needed, saves the configuration with the
    // keep-on rule, restarts a running tunnel (stopped for a restart, so the
    // service's lock stands meanwhile) and sends the start request with its
    // options (TunnelWire::StartOptions). Ends when the system has
    // accepted the request; the outcome follows through status() and onChange.
    QCoro::Task<std::expected<void, StartError>> start(QString config,
                                                       std::optional<QString> pinned, bool games,
                                                       bool keepOn);
    // Asks the system to stop the tunnel, switching the keep-on rule off first
    // when it is on. Returns before the tunnel is down.
    void stop();
    // Asks the system to stop the tunnel in order to start it again at once
    // (a reconnect): the service keeps its lock standing until the next
    // start is up, so nothing leaves around the tunnel meanwhile. The
    // keep-on rule stays as saved. Returns before the tunnel is down.
    void stopForRestart();
    // Saves the keep-on rule (a connect rule only while the tunnel is not off).
    QCoro::Task<void> setKeepOn(bool on);
    // The core's measurements, or nothing without a connected tunnel or an
    // answer.
    QCoro::Task<std::optional<CoreObservation>> observatory();

    // True when the extension is active; waits for a running activation, or
    // submits one.
    QCoro::Task<bool> ensureExtension();
    // Stops waiting for the activation: every waiter gets false and install()
    // goes back to unknown. A submitted request is not withdrawn.
    void cancelInstall();
    // While the activation waits for the user's approval: asks the system
    // again, so that its approval prompt comes back (the user may have
    // closed or missed it). Nothing in any other state.
    void promptInstall();

    // Asks, installing nothing, whether the installed extension is the
    // application's copy; updateDue() follows the answer.
    void checkExtension();
    // The user has already approved the replacement of the installed
    // extension: the next activation asks for no press of its own. Until
    // that activation ends.
    void approveAhead();

    // The status a raw system status number stands for.
    static Status statusFor(int raw);
    // The keep-on rule on a configuration's settings (the caller saves).
    static void applyKeepOn(bool on, platform::TunnelSettings& settings);
    // The user's sentence for a failed activation.
    static QString words(const platform::TunnelError& error);
    // The tunnel service's own sentence for the user; nothing for an error of
    // another layer or one without text.
    static std::optional<QString> serviceWords(const platform::TunnelError& error);

    // The tunnel service did not answer (it is not there, or not yet).
    static bool unreachable(const platform::TunnelError& error);

    // A caller suspended in ensureExtension() (internal).
    class Waiter;

signals:
    // serviceSlow() changed. Told to whoever shows it; the connection's
    // phase does not change for it.
    void serviceSlowChanged();

private:
    static QCoro::Task<void> saveThenStop(
        QPointer<DesktopTunnel> self, std::shared_ptr<platform::TunnelConfiguration> configuration);
    void readStatus();
    void finishInstall(Install state, bool ok, bool inServiceWords = false,
                       bool cancelledByUser = false);
    void notify();
    void needsApproval();
    void finished(int result);
    void failed(const platform::TunnelError& error);
    void configure(platform::TunnelSettings& settings, bool keepOn) const;

    std::shared_ptr<platform::TunnelPreferences> preferences_;
    std::shared_ptr<platform::ExtensionActivation> activation_;
    std::shared_ptr<quelt::Sleeper> sleeper_;

    Status status_ = Status::off;
    std::optional<QString> heldReason_;
    Install install_ = Install::unknown();
    bool promptOpen_ = false;
    bool serviceStarting_ = false;
    bool serviceSlow_ = false;
    bool failedInServiceWords_ = false;
    bool cancelledByUser_ = false;
    bool updateDue_ = false;
    bool approvedAhead_ = false;
    // Counts the user's stops: a start called off since no longer asks the
    // activation anything.
    quint64 stops_ = 0;
    std::shared_ptr<platform::TunnelConfiguration> manager_;
    QList<Waiter*> waiting_;
};

}  // namespace vesk
