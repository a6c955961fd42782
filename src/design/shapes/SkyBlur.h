// How a design blur radius becomes a drawn blur. A shadow's blur radius is the
// standard deviation of its Gaussian, in points (a style-sheet blur of 2r, as
// the shadow tokens say). Qt5Compat's DropShadow takes a kernel radius and a
// sample count instead, with a deviation of (radius + 1) / 3.3333.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelt::design::SkyBlur {

struct DropShadowParameters {
    double radius = 0;  // DropShadow.radius
    int samples = 1;    // DropShadow.samples, 1 + 2 * radius rounded up
    bool operator==(const DropShadowParameters&) const = default;
};

// The Gaussian's standard deviation for a blur radius; a radius that is not a
// finite length (infinite, NaN) or not positive draws no blur.
inline double deviation(double blurRadius) {
    return std::isfinite(blurRadius) && blurRadius > 0 ? blurRadius : 0.0;
}

// The DropShadow parameters whose Gaussian has the deviation of `blurRadius`.
inline DropShadowParameters dropShadow(double blurRadius) {
    if (!(deviation(blurRadius) > 0)) return {0, 1};
    const double radius = std::max(0.0, deviation(blurRadius) * 3.3333 - 1);
    // Kept in int range for a blur far wider than any screen.
    constexpr double widest = std::numeric_limits<int>::max() / 2 - 1;
    return {radius, 1 + 2 * int(std::min(std::ceil(radius), widest))};
}

// The deviation DropShadow draws with for its radius (the reference above).
inline double dropShadowDeviation(double qtRadius) {
    return (qtRadius + 1) / 3.3333;
}

// How far a blurred edge reaches: three deviations hold 99.7 % of it.
inline double reach(double blurRadius) {
    return 3 * deviation(blurRadius);
}

}  // namespace quelt::design::SkyBlur
