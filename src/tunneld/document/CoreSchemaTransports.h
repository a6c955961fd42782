// The core's transports and their security in the schema: how an
// outbound's connection is carried ("streamSettings": raw, xhttp, kcp, gRPC,
// WebSocket, HTTP upgrade), TLS and REALITY, and the socket options.
#pragma once

#include "CoreSchemaFields.h"

#include <QStringView>

#include <initializer_list>

namespace vesk::tunnel::CoreSchema {

// How the core resolves a domain before it dials ("domainStrategy").
extern const std::initializer_list<QStringView> domainStrategies;

// A server's address and port, in an outbound's settings or the stream's
// separate download.
void endpoint(Fields& f);

// An outbound's "streamSettings".
void stream(Fields& f);

}  // namespace vesk::tunnel::CoreSchema
