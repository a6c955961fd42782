// One share link turned into the proxy core's own outbound: the protocol's
// server settings, the transport and its security, all read from the link,
// and held to the schema of every outbound (CoreSchema.h).
// Pure: no I/O, any thread. Links carry credentials: nothing here logs them.
#pragma once

#include "LocalAddress.h"
#include "ResolveFailure.h"

#include <QJsonObject>
#include <QString>

#include <expected>

namespace vesk::tunnel::LinkOutbound {

// The outbound tagged `tag` for `link`, or why the link cannot be carried,
// naming the entrance `name` (the link's own display name when empty). Its
// servers may not be what `names` holds for this machine. Ports are JSON
// integers; texts are written as data, never spliced.
std::expected<QJsonObject, ResolveFailure> outbound(const QString& tag, const QString& link,
                                                    const QString& name = {},
                                                    const LocalAddress::Names& names = {});

}  // namespace vesk::tunnel::LinkOutbound
