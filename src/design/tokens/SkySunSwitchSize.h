// The sun switch's measures in points.
#pragma once

namespace quelt::design {

struct SkySunSwitchSize {
    double w = 0;
    double h = 0;
    double knob = 0;
    double halo = 0;
    double ring = 0;
    double ringStroke = 0;
    bool operator==(const SkySunSwitchSize&) const = default;
};

}  // namespace quelt::design
