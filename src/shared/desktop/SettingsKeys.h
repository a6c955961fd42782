// The application's settings keys are the kit's registry of every key
// (base/SettingsKeys.h), under the application's own namespace.
#pragma once

#include "base/SettingsKeys.h"

namespace vesk {

namespace SettingsKeys = quelt::SettingsKeys;

}  // namespace vesk
