// One drifting cloud layer of the sky: tile width, seconds per tile, opacity.
#pragma once

namespace quelt::design {

struct SkyCloudLayer {
    double tile = 0;
    double seconds = 0;
    double opacity = 1;
    bool operator==(const SkyCloudLayer&) const = default;
};

}  // namespace quelt::design
