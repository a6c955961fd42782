// Haptic feedback: a short tap under the user's hand when a control changes.
#pragma once

namespace vesk::platform {

class Haptics {
public:
    enum class Weight { light, medium, heavy };
    virtual ~Haptics() = default;
    // An impact of `weight` at `intensity` (0 to 1).
    virtual void impact(Weight weight, double intensity) = 0;
};

}  // namespace vesk::platform
