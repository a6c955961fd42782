// The smallest scale text may shrink to; enlarged text never shrinks.
#pragma once

#include "tokens/DynamicTypeSize.h"

namespace quelt::design {

struct SkyShrink {
    double factor = 1;

    double minimumScale(DynamicTypeSize size) const { return isEnlarged(size) ? 1.0 : factor; }

    // A single word: one line and down to half size at every text size.
    static constexpr int wordLineLimit = 1;
    static constexpr double wordMinimumScale = 0.5;
};

}  // namespace quelt::design
