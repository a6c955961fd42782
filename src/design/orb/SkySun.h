// The sky's own sun: the glass sun (always on) that rises into place when
// first shown, then breathes, and answers each tap with a gold ripple.
#pragma once

namespace quelt::design::SkySun {

inline constexpr double sideFactor = 1.47;    // the square the sun occupies, per diameter
inline constexpr double rippleFactor = 1.17;  // the tap ripple's diameter, per diameter
inline constexpr double riseResponse = 0.9;
inline constexpr double riseDamping = 0.84;
inline constexpr double reducedRiseSeconds = 0.3;  // ease-out under reduce motion
inline constexpr double breatheDelaySeconds = 0.9;

inline double side(double diameter) {
    return sideFactor * diameter;
}

struct Placement {
    double scale = 1;
    double y = 0;  // points down from its place
    double opacity = 1;
    bool operator==(const Placement&) const = default;
};
// Before rising: transparent, at 0.86 of its size and, unless motion is
// reduced, a quarter diameter below its place.
inline Placement placement(bool risen, bool reduceMotion, double diameter) {
    if (risen) return {1, 0, 1};
    return {0.86, reduceMotion ? 0 : 0.25 * diameter, 0};
}

}  // namespace quelt::design::SkySun
