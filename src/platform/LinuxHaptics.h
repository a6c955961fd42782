// The desktop has no haptic device: an impact does nothing.
#pragma once

#include "Haptics.h"

namespace vesk::platform {

class LinuxHaptics final : public Haptics {
public:
    void impact(Weight, double) override {}
};

}  // namespace vesk::platform
