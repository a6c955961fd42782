// The rise-in animation of lists: duration, travel and stagger between items.
#pragma once

namespace quelt::design {

struct SkyRise {
    double duration = 0;  // seconds
    double offset = 0;    // points
    double stagger = 0;   // seconds
    bool operator==(const SkyRise&) const = default;
};

}  // namespace quelt::design
