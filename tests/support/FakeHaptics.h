// Haptics for tests: records every impact asked for, in order.
#pragma once

#include "Haptics.h"

#include <QList>

namespace vesk::platform {

class FakeHaptics final : public Haptics {
public:
    struct Impact {
        Weight weight;
        double intensity;
        bool operator==(const Impact&) const = default;
    };
    void impact(Weight weight, double intensity) override { impacts.append({weight, intensity}); }

    QList<Impact> impacts;
};

}  // namespace vesk::platform
