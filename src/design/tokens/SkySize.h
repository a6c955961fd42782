// A width by height in points.
#pragma once

namespace quelt::design {

struct SkySize {
    double w = 0;
    double h = 0;
    bool operator==(const SkySize&) const = default;
    double aspectRatio() const { return w / h; }
};

}  // namespace quelt::design
