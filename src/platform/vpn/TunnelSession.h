// The running side of one tunnel configuration: its status, the start and
// stop requests, and messages to the tunnel extension.
//
// Everything runs on the GUI thread. A session belongs to its configuration
// and lives as long as the configuration does.
#pragma once

#include "TunnelError.h"
#include "tunnel/TunnelWire.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vesk::platform {

// The raw status numbers are the wire's (TunnelSession::connected). Readers
// must map every other value (6 and above, or negative) themselves; status()
// passes them on unchanged.
class TunnelSession : public quelt::TunnelWire::StatusNames {
public:
    virtual ~TunnelSession() = default;

    // The status as last known to the system, read without waiting. Each
    // change is announced by TunnelPreferences::statusChanged().
    virtual int status() const = 0;
    // When the current connection was established; nothing when the system
    // reports no date.
    virtual std::optional<QDateTime> connectedDate() const = 0;
    // The system's own sentence for the user on why the status is what it
    // is (the network held closed while the firewall cannot be written);
    // nothing when it gives none. Its changes are announced as the status's.
    virtual std::optional<QString> reason() const { return std::nullopt; }

    // Asks the system to start the tunnel with the given start options. Ends once the system has
    // accepted or refused the request, not when the tunnel is up; nothing means accepted.
    virtual QCoro::Task<std::optional<TunnelError>> start(
        quelt::TunnelWire::StartOptions options) = 0;
    // Asks the system to stop the tunnel; returns at once. For a restart
    // (`why`), the stop the application makes in order to start again at
    // once: the service keeps its lock standing until that start is up.
    virtual void stop(quelt::TunnelWire::StopFor why) = 0;

    // Sends bytes to the running tunnel extension and gives its answer, or
    // nothing when the system refused to send or no answer came.
    virtual QCoro::Task<std::optional<QByteArray>> sendProviderMessage(QByteArray message) = 0;
};

}  // namespace vesk::platform
