// The pixel widths in which a trailer's still image is asked for.
#pragma once

#include <optional>

namespace quelt {

enum class TrailerStillSize { card = 320, page = 640 };

inline int rawValue(TrailerStillSize size) {
    return static_cast<int>(size);
}

// Exactly 320 or 640.
inline std::optional<TrailerStillSize> trailerStillSizeFromRawValue(long long width) {
    switch (width) {
        case 320:
            return TrailerStillSize::card;
        case 640:
            return TrailerStillSize::page;
        default:
            return std::nullopt;
    }
}

}  // namespace quelt
