// The outbounds in the core's schema: the protocols the service writes
// (named as the core names them, letter case aside, with the core's aliases)
// and each protocol's settings; the transport is CoreSchemaTransports'.
#pragma once

#include "CoreSchemaFields.h"

namespace vesk::tunnel::CoreSchema {

// One outbound: its protocol, tag, settings, stream, mux and proxy.
void outboundShape(Fields& f);

}  // namespace vesk::tunnel::CoreSchema
