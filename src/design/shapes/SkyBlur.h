// How a design blur radius becomes a drawn blur. A shadow's blur radius is the
// standard deviation of its Gaussian, in points (a style-sheet blur of 2r, as
// the shadow tokens say). The design system's blur items draw it in two
// passes, across and down, each a row of taps that reaches three deviations.
#pragma once

#include <algorithm>
#include <cmath>

namespace quelt::design::SkyBlur {

// One pass of a blur: the taps on each side of the centre and the distance
// between two taps, in points. The taps reach three deviations; their
// Gaussian's deviation is a third of the taps.
struct Kernel {
    int taps = 0;
    double spacing = 0;
    bool operator==(const Kernel&) const = default;
};

// The most taps a pass takes on each side; a wider blur spaces them further
// apart than a device pixel.
inline constexpr int mostTaps = 64;

// The Gaussian's standard deviation for a blur radius; a radius that is not a
// finite length (infinite, NaN) or not positive draws no blur.
inline double deviation(double blurRadius) {
    return std::isfinite(blurRadius) && blurRadius > 0 ? blurRadius : 0.0;
}

// How far a blurred edge reaches: three deviations hold 99.7 % of it.
inline double reach(double blurRadius) {
    return 3 * deviation(blurRadius);
}

// The kernel of `blurRadius` drawn at `devicePixelRatio` device pixels per
// point: a tap per device pixel up to its reach, at most mostTaps.
inline Kernel kernel(double blurRadius, double devicePixelRatio) {
    const double ratio =
        std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const double points = reach(blurRadius);
    if (!(points > 0)) return {};
    const int taps = int(std::min(std::ceil(points * ratio), double(mostTaps)));
    return {taps, points / taps};
}

}  // namespace quelt::design::SkyBlur
