// The core configuration brought to one reading that the service and the core
// share, before the service looks at any of it.
//
// The core's JSON reader matches a member name to a field case-insensitively,
// with Unicode simple folding ("ſ" reads as "s", "K" as "k"), lets a later
// duplicate replace an earlier one and merges duplicate objects; the service
// reads names exactly. So a configuration is refused when one of its names
// has a character outside ASCII, when two names of one object fold to the same
// name, or when a name folds to one the service knows but is spelled
// otherwise. After that, both read every member alike.
//
// Then only what the service allows is kept (see canonical() below): whatever
// would have the core open a file, listen, set its own socket options or read
// the environment is refused or dropped.
//
// Pure: no I/O, any thread. The configuration holds credentials: nothing here
// logs it, and refusal texts name fields and addresses only.
#pragma once

#include "CorePreparation.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace vesk::tunnel::CoreKeys {

// A name as the core matches it, for ASCII names (the only ones let through).
QString folded(QStringView name);

// Every name the service reads, writes or refuses, spelled as the core's
// reference spells it.
const QStringList& knownNames();

// Whether the members of an object under this name are data (HTTP headers, DNS
// hosts, policy levels…) rather than fields of the core: their names may be
// anything ASCII, but still never twice.
bool namesData(QStringView parentName);

// Checks the member names of a JSON text, every member seen, duplicates
// included. The refusal, with the user's text; nothing when the names are
// sound. Text this reader cannot follow is refused as unreadable.
std::optional<PrepareFailure> checkNames(QByteArrayView json);

// The configuration the core may run, as compact text. Refused, with the
// user's text, unless its names are sound (above) and:
// - its only inbound is one tunnel ("inbounds", "outbounds", "routing", "dns",
//   "policy", "observatory", "burstObservatory" and "stats" are kept; "log"
//   keeps its level only; "metrics", "api", "env" and "version" are dropped,
//   as are members the core does not know; the core's other members are
//   refused);
// - nothing in it names a file, a listener or a Unix socket, sets a socket
//   option the service does not allow, or reads the environment (certificate
//   entries read from files are dropped, as are the "ext:" entries of the lists
//   the service drops them from).
std::expected<QString, PrepareFailure> canonical(const QString& config);
// The same rules on a document already read (its names checked by
// checkNames on the text it was read from): what the core may run.
std::expected<QJsonObject, PrepareFailure> confined(const QJsonObject& root);

// An object a share link brings into an outbound (the XHTTP transport's
// "extra"): the same rules as for the configuration's own objects.
std::expected<QJsonObject, QString> linkObject(const QString& json);

}  // namespace vesk::tunnel::CoreKeys
