/*
 * Picks one colour from many samples by way of a coarse histogram. Each finite sample falls into
 * one of 512 cells of the colour cube, the fullest cells are averaged, and the most saturated
 * average goes through isDirty, which judges it by its HSV form. No state is kept between calls.
 */
#include "releases/TrailerGlowPick.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quelt::TrailerGlowPick {

namespace {

constexpr int binsPerAxis = 8;
constexpr int binCount = binsPerAxis * binsPerAxis * binsPerAxis;
constexpr std::size_t dominantBins = 5;
// A share of the counted samples, not of the whole list: out of 100 counted, a bin needs 8 to
// compete.
constexpr double minimumShare = 0.08;

// The bin index of one component: clamped as a double first, so that no
// outside value is ever converted beyond an int's range.
int axisIndex(double component) {
    // A component of 0.5 lands in bin 4; 1.0 scales to 8 and is held at 7, so full intensity
    // shares the top bin.
    const double scaled = std::trunc(component * binsPerAxis);
    return static_cast<int>(std::clamp(scaled, 0.0, double(binsPerAxis - 1)));
}

struct Bin {
    int count = 0;
    double r = 0;
    double g = 0;
    double b = 0;
};

double saturation(const RGB& c) {
    const double mx = std::max({c.r, c.g, c.b});
    const double mn = std::min({c.r, c.g, c.b});
    return mx > 0 ? (mx - mn) / mx : 0;
}

}  // namespace

HSV hsv(const RGB& c) {
    const double mx = std::max({c.r, c.g, c.b});
    const double mn = std::min({c.r, c.g, c.b});
    const double d = mx - mn;
    double h = 0;
    // A grey has no spread between its components, so it keeps hue 0 and the divisions by d are
    // skipped.
    if (d > 0) {
        if (mx == c.r)
            h = 60 * std::fmod((c.g - c.b) / d, 6.0);
        else if (mx == c.g)
            h = 60 * ((c.b - c.r) / d + 2);
        else
            h = 60 * ((c.r - c.g) / d + 4);
        // Only the red branch can go negative, when blue exceeds green: (1, 0, 0.5) gives -30,
        // which becomes 330.
        if (h < 0) h += 360;
    }
    return HSV{h, mx > 0 ? d / mx : 0, mx};
}

bool isDirty(const RGB& colour) {
    const HSV c = hsv(colour);
    if (c.v < 0.12) return true;
    if (c.s < 0.25) return true;
    // Brightness decides within this hue range: (0.5, 0.4, 0.1) has hue 45 and is dirty, while (1,
    // 0.8, 0.2) has the same hue and is not.
    return c.h >= 32 && c.h <= 80 && c.v < 0.72;
}

std::optional<RGB> pick(const QList<RGB>& samples) {
    std::array<Bin, binCount> bins{};
    int counted = 0;
    for (const RGB& s : samples) {
        // A NaN would pass through the clamp into an int conversion with no defined result, and an
        // infinity would spoil its bin's sum.
        if (!std::isfinite(s.r) || !std::isfinite(s.g) || !std::isfinite(s.b)) continue;
        // The three indexes act as base-8 digits, so (1, 0.5, 0) goes to 7 * 64 + 4 * 8 + 0 = 480.
        // The factors must follow binsPerAxis.
        Bin& bin = bins[axisIndex(s.r) * 64 + axisIndex(s.g) * 8 + axisIndex(s.b)];
        ++bin.count;
        bin.r += s.r;
        bin.g += s.g;
        bin.b += s.b;
        ++counted;
    }
    if (counted == 0) return std::nullopt;

    // Bins of equal count keep the order of their numbers.
    std::array<int, binCount> order{};
    for (int i = 0; i < binCount; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return bins[a].count > bins[b].count; });

    std::optional<RGB> chosen;
    double chosenSaturation = 0;
    for (std::size_t rank = 0; rank < dominantBins; ++rank) {
        const Bin& bin = bins[order[rank]];
        if (bin.count == 0) break;
        if (double(bin.count) / double(counted) < minimumShare) continue;
        const RGB mean{bin.r / bin.count, bin.g / bin.count, bin.b / bin.count};
        const double s = saturation(mean);
        // The strict comparison lets the fuller bin win when two are equally saturated.
        if (!chosen || s > chosenSaturation) {
            chosen = mean;
            chosenSaturation = s;
        }
    }
    // Only the winner is tested; when it is dirty, no less saturated candidate takes its place.
    if (!chosen || isDirty(*chosen)) return std::nullopt;
    return chosen;
}

}  // namespace quelt::TrailerGlowPick
