// The pixel widths in which a title's poster is asked for.
#pragma once

#include <optional>

namespace quelt {

enum class PosterSize { list = 160, grid = 320, hero = 640 };

inline int rawValue(PosterSize size) {
    return static_cast<int>(size);
}

// Exactly 160, 320 or 640.
inline std::optional<PosterSize> posterSizeFromRawValue(long long width) {
    switch (width) {
        case 160:
            return PosterSize::list;
        case 320:
            return PosterSize::grid;
        case 640:
            return PosterSize::hero;
        default:
            return std::nullopt;
    }
}

}  // namespace quelt
