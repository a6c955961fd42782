// Colours as sRGB components with an opacity, and the list of numbers that
// cross-fades the whole sky: every colour and strength of the sky is one
// vector, so one animation moves them all together.
#pragma once

#include <QList>
#include <span>

namespace quelt::design {

struct SkyRGBA {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    bool operator==(const SkyRGBA&) const = default;

    // The first four numbers of a slice; a missing r, g or b is 0, a missing
    // a is 1.
    static SkyRGBA fromSlice(std::span<const double> values);
};

struct SkyVector {
    QList<double> values;

    bool operator==(const SkyVector&) const = default;

    static SkyVector zero() { return {}; }
    // Element by element over the longer length; a missing element counts as 0.
    SkyVector operator+(const SkyVector& other) const;
    SkyVector operator-(const SkyVector& other) const;
    SkyVector& operator*=(double factor);
    double magnitudeSquared() const;
    // The point a fraction of the way from this vector to another.
    SkyVector interpolated(const SkyVector& to, double fraction) const;
};

}  // namespace quelt::design
