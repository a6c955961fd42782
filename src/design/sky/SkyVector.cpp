/*
 * Supplies the arithmetic that lets a list of numbers be animated as one value. Sums and
 * differences go through combine(), which pads the shorter list with zeros, so an empty vector
 * acts as zero for any length.
 */
#include "sky/SkyVector.h"

#include <algorithm>

namespace quelt::design {

SkyRGBA SkyRGBA::fromSlice(std::span<const double> values) {
    const auto at = [&](std::size_t i, double fallback) {
        return i < values.size() ? values[i] : fallback;
    };
    return {at(0, 0), at(1, 0), at(2, 0), at(3, 1)};
}

namespace {

template <typename Op>
SkyVector combine(const SkyVector& x, const SkyVector& y, Op op) {
    // Taking the longer length means no element is dropped: {1, 2} + {5} gives {6, 2}.
    const qsizetype n = std::max(x.values.size(), y.values.size());
    SkyVector out;
    out.values.resize(n);
    for (qsizetype i = 0; i < n; ++i)
        out.values[i] =
            op(i < x.values.size() ? x.values[i] : 0.0, i < y.values.size() ? y.values[i] : 0.0);
    return out;
}

}  // namespace

SkyVector SkyVector::operator+(const SkyVector& other) const {
    return combine(*this, other, [](double p, double q) { return p + q; });
}

SkyVector SkyVector::operator-(const SkyVector& other) const {
    return combine(*this, other, [](double p, double q) { return p - q; });
}

SkyVector& SkyVector::operator*=(double factor) {
    for (double& v : values) v *= factor;
    return *this;
}

double SkyVector::magnitudeSquared() const {
    double sum = 0;
    for (const double v : values) sum += v * v;
    return sum;
}

// The fraction is not clamped, so values outside 0 to 1 overshoot the ends. From 2 to 6 at 0.25,
// the step is 4 × 0.25 = 1 and the result 3.
SkyVector SkyVector::interpolated(const SkyVector& to, double fraction) const {
    SkyVector step = to - *this;
    step *= fraction;
    return *this + step;
}

}  // namespace quelt::design
