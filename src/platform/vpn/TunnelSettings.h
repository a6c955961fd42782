// What the application sets on its tunnel configuration before every start.
// A plain value: the configuration object carries one, the application edits
// it and then saves the configuration. It is the record the tunnel service
// keeps, as the wire to it carries it.
#pragma once

#include "tunnel/TunnelWire.h"

namespace vesk::platform {

using TunnelSettings = quelt::TunnelWire::Settings;

}  // namespace vesk::platform
