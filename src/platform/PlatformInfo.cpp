/*
 * Reads two environment variables; one set but empty counts as unset.
 */
#include "PlatformInfo.h"

#include <QtGlobal>

namespace vesk::platform {

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace vesk::platform
