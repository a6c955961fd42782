// The glow colour of a trailer from any colour samples, read from the input
// twice: as 8-bit channels (what a still gives) and as raw doubles (any
// finite or non-finite value). The colour picked is the mean of samples, so
// it lies within their range, is never a dirty colour, and samples that are
// not finite change nothing.
#include "releases/TrailerGlowPick.h"

#include "FuzzSupport.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using namespace quelt::TrailerGlowPick;

using quelt::fuzz::check;

void picked(const QList<RGB>& samples) {
    RGB lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
           std::numeric_limits<double>::infinity()};
    RGB hi{-lo.r, -lo.g, -lo.b};
    for (const RGB& s : samples) {
        if (!std::isfinite(s.r) || !std::isfinite(s.g) || !std::isfinite(s.b)) continue;
        lo = RGB{std::min(lo.r, s.r), std::min(lo.g, s.g), std::min(lo.b, s.b)};
        hi = RGB{std::max(hi.r, s.r), std::max(hi.g, s.g), std::max(hi.b, s.b)};
        const HSV c = hsv(s);
        check(c.h >= 0 && c.h <= 360 && c.v == std::max({s.r, s.g, s.b}));
        if (std::min({s.r, s.g, s.b}) >= 0) check(c.s >= 0 && c.s <= 1);
    }
    const std::optional<RGB> colour = pick(samples);
    if (colour) {
        check(!isDirty(*colour));
        // A mean of rounded sums may stray from its samples by a rounding.
        const auto within = [](double x, double low, double high) {
            const double slack = 1e-12 * std::max({1.0, std::fabs(low), std::fabs(high)});
            return x >= low - slack && x <= high + slack;
        };
        check(within(colour->r, lo.r, hi.r) && within(colour->g, lo.g, hi.g) &&
              within(colour->b, lo.b, hi.b));
    }
    QList<RGB> noisy = samples;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    noisy.insert(noisy.size() / 2, RGB{nan, 0.5, 0.5});
    noisy.append(RGB{0.5, std::numeric_limits<double>::infinity(), 0.5});
    check(pick(noisy) == colour);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QList<RGB> channels;
    for (size_t i = 0; i + 3 <= size; i += 3)
        channels.append(RGB{data[i] / 255.0, data[i + 1] / 255.0, data[i + 2] / 255.0});
    picked(channels);

    // The pick averages: components beyond 1e300 could overflow the sum of a
    // few hundred samples, which no picture gives.
    QList<RGB> raw;
    for (size_t i = 0; i + 24 <= size; i += 24) {
        double c[3];
        std::memcpy(c, data + i, sizeof c);
        bool huge = false;
        for (double x : c) huge = huge || (std::isfinite(x) && std::fabs(x) > 1e300);
        if (!huge) raw.append(RGB{c[0], c[1], c[2]});
    }
    picked(raw);
    return 0;
}
