// The core configuration as the tunnel service runs it, made from what the
// application sent:
// - refused unless the core reads its names as the service does, and only
//   what the service allows kept (CoreKeys.h);
// - refused unless its only inbound is the tunnel's (nothing may listen);
// - the games rules removed when the games route is off;
// - the share-link placeholders resolved and "proxy" provided;
// - the pinned entrance applied;
// - everything that names a file for the core dropped (log files, rule and
//   DNS lists from "ext:" files, certificate files), as are the core's API
//   and its environment settings;
// - the tunnel interface named by the service, every outbound's own traffic
//   marked so that policy routing keeps it out of the tunnel, and the core's
//   metrics served on a loopback port for the observatory.
//
// The configuration is read once, every change is made on that one document,
// and it is written once.
//
// Pure: no I/O, any thread. The configuration holds credentials: nothing here
// logs it.
#pragma once

#include "StartOptions.h"

#include "core/CoreDocument.h"

#include <QString>

#include <expected>
#include <optional>

namespace vesk::tunnel {

// What the service decides about the running core.
struct CoreRuntime {
    QString tunName;
    quint32 mark = 0;
    quint16 metricsPort = 0;
    int tunMtu = 1500;  // the interface's, as the service made it
};

class PrepareFailure {
public:
    enum class Kind {
        foreignInbound,  // an inbound other than the tunnel's
        unreadable,      // not a JSON object, or could not be written back
        entrance,        // a placeholder could not be resolved
        refused,         // a member the core may not read (a file, a listener, a name
                         // the core would read otherwise than the service)
    };
    PrepareFailure(Kind kind, QString description)
        : kind_(kind), description_(std::move(description)) {}

    Kind kind() const { return kind_; }
    // The user's text, in Russian.
    const QString& errorDescription() const { return description_; }

    bool operator==(const PrepareFailure&) const = default;

private:
    Kind kind_;
    QString description_;
};

namespace CorePreparation {

// The text the core runs. `running`, when given, receives the document that
// text was written from, for the observatory to read while the core runs.
std::expected<QString, PrepareFailure> prepare(
    const StartOptions& options, const CoreRuntime& runtime,
    std::optional<quelt::CoreDocument>* running = nullptr);

}  // namespace CorePreparation

}  // namespace vesk::tunnel
