// The colour of a trailer's glow, chosen from colour samples of its still:
// the most saturated of the few dominant colours, or none when that colour
// would look dirty (too dark, too grey, or a dull olive or brown).
#pragma once

#include <QList>

#include <optional>

namespace quelt::TrailerGlowPick {

struct RGB {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const RGB&) const = default;
};

struct HSV {
    double h = 0;  // degrees, 0 up to 360
    double s = 0;  // 0 to 1
    double v = 0;  // in the scale of the components
    bool operator==(const HSV&) const = default;
};

HSV hsv(const RGB& colour);

// v < 0.12, s < 0.25, or a hue from 32 to 80 degrees with v < 0.72.
bool isDirty(const RGB& colour);

// Samples with a component that is not a finite number are skipped.
std::optional<RGB> pick(const QList<RGB>& samples);

}  // namespace quelt::TrailerGlowPick
