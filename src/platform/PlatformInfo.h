// Facts about the running Linux desktop session that several stand-ins need.
#pragma once

#include <QString>

namespace vesk::platform {

// Whether a graphical display is reachable (X11 or Wayland); without one the
// program runs offscreen.
bool hasDisplay();

}  // namespace vesk::platform
