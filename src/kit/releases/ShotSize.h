// The pixel widths in which a title's screenshot is asked for.
#pragma once

#include <optional>

namespace quelt {

enum class ShotSize { strip = 640, full = 1280 };

inline int rawValue(ShotSize size) {
    return static_cast<int>(size);
}

// Exactly 640 or 1280.
inline std::optional<ShotSize> shotSizeFromRawValue(long long width) {
    switch (width) {
        case 640:
            return ShotSize::strip;
        case 1280:
            return ShotSize::full;
        default:
            return std::nullopt;
    }
}

}  // namespace quelt
