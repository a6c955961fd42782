// One shadow token: a vertical offset, the style-sheet blur and a colour.
#pragma once

#include "tokens/SkyColor.h"

namespace quelt::design {

struct SkyShadow {
    double y = 0;
    double cssBlur = 0;
    SkyColor color;

    bool operator==(const SkyShadow&) const = default;

    // The blur radius a drawn shadow uses: half the style-sheet blur.
    double radius() const { return cssBlur * 0.5; }
};

}  // namespace quelt::design
