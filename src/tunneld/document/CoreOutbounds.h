// Turns the placeholder outbounds of a configuration (protocol "quelt-link",
// each carrying one share link) into the proxy core's own outbounds, keeping
// each placeholder's tag, and provides the outbound "proxy" that the rules
// "quelt-check" and "quelt-main" send traffic to:
// - one placeholder: the rules naming "proxy" name that entrance;
// - several: the rules naming "proxy" use the balancer "proxy" over all of
//   them, which picks the entrance with the lowest measured latency (the
//   core's observatory probes them). A pinned entrance is applied afterwards
//   by XrayConfig::pin, which turns every ordinary rule using that balancer
//   into a rule naming the pinned entrance.
// A configuration that already defines an outbound "proxy", or has no
// placeholder, keeps its rules.
//
// Pure: no I/O, any thread. The configuration holds credentials: nothing here
// logs it.
#pragma once

#include "LocalAddress.h"
#include "ResolveFailure.h"

#include "core/CoreDocument.h"

#include <QJsonObject>
#include <QString>

#include <expected>

namespace vesk::tunnel::CoreOutbounds {

// The tag of the balancer put in for "proxy" when there are several
// placeholders (balancer and outbound tags are separate names in the core).
QString balancerTag();

// Resolves the document in place. On failure the document is left as it was.
// The links' servers may not be what `names` holds for this machine.
std::expected<void, ResolveFailure> resolve(QJsonObject& config,
                                            const LocalAddress::Names& names = {});
// The same on a read configuration, which counts as edited only when it had
// placeholders.
std::expected<void, ResolveFailure> resolve(quelt::CoreDocument& config,
                                            const LocalAddress::Names& names = {});

// The same on a configuration text; the result is compact JSON. A text
// without placeholders comes back unchanged.
std::expected<QString, ResolveFailure> resolve(const QString& config);

}  // namespace vesk::tunnel::CoreOutbounds
