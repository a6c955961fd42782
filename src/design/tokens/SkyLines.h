// A line limit that is lifted at enlarged text sizes, where the text grows to
// its full height instead.
#pragma once

#include "tokens/DynamicTypeSize.h"

#include <optional>

namespace quelt::design {

struct SkyLines {
    int limit = 1;

    // No limit when enlarged.
    std::optional<int> lineLimit(DynamicTypeSize size) const {
        return isEnlarged(size) ? std::nullopt : std::optional<int>(limit);
    }
    // Enlarged text is fixed to its ideal height so every line shows.
    bool fixedVerticalSize(DynamicTypeSize size) const { return isEnlarged(size); }
};

}  // namespace quelt::design
