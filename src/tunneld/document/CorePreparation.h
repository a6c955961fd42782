// The core configuration as the tunnel service runs it, written by the
// service from what the application sent:
// - refused unless the service sees every member name as the core would
//   (CoreKeys.h), and unless every member is one the schema holds
//   (CoreSchema.h), whose reading the core's document is written from;
// - the games rules removed when the games route is off;
// - the share-link placeholders resolved and "proxy" provided, each
//   outbound made from a link read by the same schema;
// - the pinned entrance applied;
// - the tunnel inbound, the log and the metrics written by the service: the
//   tunnel interface it names, no log file and no connection log, the core's
//   metrics served on a loopback port for the observatory.
//
// The configuration is read once, every change is made on that one document,
// and it is written once; what the editors made is read by the schema again
// before the service's own parts are added, so that the core runs nothing
// the schema does not hold.
//
// Pure: no I/O, any thread (a CoreRuntime made without names reads the
// machine's own). The configuration holds credentials: nothing here logs it.
#pragma once

#include "LocalAddress.h"
#include "PrepareFailure.h"
#include "StartOptions.h"

#include "core/CoreDocument.h"

#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

namespace vesk::tunnel {

// What the service decides about the running core.
struct CoreRuntime {
    QString tunName;
    quint16 metricsPort = 0;
    int tunMtu = 1500;  // the interface's, as the service made it
    // The machine's own names, read when the start is prepared: the core may
    // not be pointed at them.
    LocalAddress::Names machineNames = LocalAddress::Names::ofMachine();
};

namespace CorePreparation {

// The text the core runs. `running`, when given, receives the document that
// text was written from, for the observatory to read while the core runs.
std::expected<QString, PrepareFailure> prepare(
    const StartOptions& options, const CoreRuntime& runtime,
    std::optional<quelt::CoreDocument>* running = nullptr);

// The core's tunnel inbound, from the one the schema read: its tag and
// sniffing kept, its interface the service's, and its MTU.
QJsonObject tunInbound(const QJsonObject& read, const CoreRuntime& runtime);

}  // namespace CorePreparation

}  // namespace vesk::tunnel
