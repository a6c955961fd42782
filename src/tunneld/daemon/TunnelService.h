// The one tunnel of the privileged service: its core, its routes and rules,
// its resolver link and the firewall's keeper, from a start to its end, and
// a kept-on tunnel across the core's and the service's restarts.
//
// Nothing of a configuration, link or key is logged: log lines name events
// and error codes only.
#pragma once

#include "CoreLauncher.h"
#include "RestartHold.h"
#include "TunnelEnding.h"
#include "TunnelStore.h"
#include "core/CoreDocument.h"
#include "document/CorePreparation.h"
#include "document/StartOptions.h"
#include "network/FirewallKeeper.h"
#include "network/LockRules.h"
#include "network/LockTable.h"
#include "network/PolicyRoutes.h"
#include "network/ResolverLink.h"
#include "tunnel/TunnelWire.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <expected>
#include <optional>

class QProcess;

namespace vesk::tunnel {

class TunnelService : public QObject {
    Q_OBJECT
public:
    using Status = quelt::TunnelWire::Status;
    using ErrorCode = quelt::TunnelWire::ErrorCode;

    struct Settings {
        QString socketPath;
        QString stateFolder;
        QString core;  // the core program as given at installation
        CoreUser coreUser;
        QSet<uid_t> allowedUsers;
        RoutePlan routes;
        PolicyRoutes::Runner runner;
        PolicyRoutes::Reader reader;
        // Writes the firewall's table (LockTable); the system's nft by default.
        LockTable::Applier firewall;
        // Lists it as it stands, to find it gone or changed.
        LockTable::Lister firewallListing;
        // The resolver file systemd-resolved keeps with every link's servers.
        QString resolvedFile = ResolverLink::resolvedFile();
        // The first pause before a kept-on tunnel's core is started again;
        // it doubles with every further failure, up to a minute.
        int restartPauseMs = 1000;
    };

    explicit TunnelService(Settings settings, QObject* parent = nullptr);
    ~TunnelService() override;

    // Once the socket is this service's: a kept-on tunnel is readied to
    // come back, anything else an earlier run left goes. Until then the
    // service touches nothing of the tunnel, the lock or the state.
    void begin();
    // Brings a kept-on tunnel up again, once peers can reach the service.
    void resume();

    const Settings& settings() const { return settings_; }
    Status status() const { return status_; }
    quelt::TunnelWire::StatusReport statusReport() const;
    // The loopback port of the running core's metrics, and the document it
    // runs (for the observatory's answers).
    quint16 metricsPort() const { return metricsPort_; }
    const std::optional<quelt::CoreDocument>& runningDocument() const { return runningDocument_; }

    // The application's settings as saved; saving them follows keep-on.
    std::optional<quelt::TunnelWire::Settings> savedSettings() const;
    bool save(const quelt::TunnelWire::Settings& settings);
    // A start as the application asks for it; the answer to send.
    QJsonObject start(const quelt::TunnelWire::StartOptions& options);
    // The tunnel stopped as the user stops it, or for a restart of the
    // application's own: then the lock stays standing until the next start
    // is up (or, when that start fails, held closed with its sentence), the
    // user stops, or keep-on is turned off.
    void stop(quelt::TunnelWire::StopFor why = quelt::TunnelWire::StopFor::user);

    // At boot, before any network comes up: the firewall's table of a
    // kept-on tunnel is written, so nothing but what it exempts leaves until
    // the service, started once the network is there, brings the tunnel up.
    // False when it could not be written; true also when nothing is kept on.
    static bool closeKept(const Settings& settings);

signals:
    // The status or its reason changed.
    void statusChanged();

private:
    std::expected<QString, PrepareFailure> prepare(const StartOptions& options, quint16 port,
                                                   std::optional<quelt::CoreDocument>* document);

    void launch();
    bool interfaceMadeFor(uid_t owner) const;
    bool interfaceOurs() const;
    bool interfaceUsable() const;
    // The interface made or brought up again, and the lock's rules in place.
    bool close();
    // A kept-on tunnel whose table cannot be written: closed by its rules,
    // waiting for the table; false when the rules failed too.
    bool holdClosed();
    void firewallBack();
    void setReason(std::optional<QString> reason);
    // The tunnel has ended while a restart holds the lock: the routes
    // through the interface go, the rules and the table stay. `why`: the
    // start that followed failed, told with the status. False when the
    // rules cannot stand: the tunnel is torn down as any other then.
    bool holdForRestart(const std::optional<TunnelEnding>& why);
    // A start refused before its core while a restart holds the lock.
    void refusedWhileHeld(const QString& sentence);
    // No start followed a restart's stop in time.
    void restartHoldExpired();
    // At the service's start: the lock a restart's hold of the service
    // before left, made this service's; false when it cannot be.
    bool holdCarriedOver();
    void refreshCoreResolver();
    // Any change of the network: the core's resolver file, the lock and
    // the tunnel's routes follow it.
    void networkChanged(bool rulesChanged);
    void waitForInterface();
    void coreEnded();
    // The tunnel ends: for `why` when the service gives it up itself, told
    // with the status; without one when it was asked to.
    void end(std::optional<TunnelEnding> why = std::nullopt);
    bool keptOn() const;
    void keepStart();
    // `turnedOff`: the saved settings kept the tunnel on and no longer do.
    void keepOnChanged(bool turnedOff);
    void setStatus(Status status);
    // The status and its reason, told in one event.
    void tell(Status status, std::optional<QString> reason);
    void tearDown();

    Settings settings_;
    TunnelStore store_;
    ResolverLink resolver_;
    // Whether the system has IPv6 at all (before the lock, which needs it).
    bool ipv6_ = PolicyRoutes::ipv6Enabled();
    FirewallKeeper firewall_;
    LockRules lock_;
    // Whether this service has the socket: only then is anything of the
    // tunnel its own to change or remove.
    bool owner_ = false;
    // Whether a kept-on tunnel waits for resume().
    bool resuming_ = false;

    Status status_ = Status::disconnected;
    std::optional<QDateTime> connectedDate_;
    // Whether a tunnel is wanted: from a start until a stop or its end.
    bool active_ = false;
    // Why a kept-on tunnel is held closed, or why the service ended the
    // last start itself, told with its status.
    std::optional<QString> reason_;
    // Why the last start ended, when the service gave it up.
    std::optional<TunnelEnding> ended_;
    // Why the running core is being ended by the service.
    std::optional<TunnelEnding> ending_;
    // Why a kept-on tunnel's core is being started again, told until it is up.
    std::optional<QString> retrying_;
    // Why this service refuses the kept start it found: the tunnel is held
    // closed for it, its core never started.
    std::optional<PrepareFailure> keptRefused_;
    // What the application asked for, kept for a kept-on tunnel's next start.
    std::optional<StartOptions> runningOptions_;
    QString runningConfig_;
    // The document runningConfig_ was written from, which the observatory reads.
    std::optional<quelt::CoreDocument> runningDocument_;
    quint16 metricsPort_ = 0;
    QPointer<QProcess> core_;
    bool stopping_ = false;
    int restarts_ = 0;
    // Whether the tunnel of the current start came up at least once: only
    // such a tunnel is kept on by restarting its core.
    bool cameUp_ = false;
    QTimer interfaceTimer_;
    // Since the core's start: a core not up 15 s later is given up, however
    // long each look at its device took on a busy machine.
    QElapsedTimer interfaceSince_;
    QTimer restartTimer_;
    // The lock standing for a restart of the application's own: from its
    // stop until the next start is up, the user stops, or keep-on is
    // turned off; across this service's own restart too.
    RestartHold hold_;
};

}  // namespace vesk::tunnel
