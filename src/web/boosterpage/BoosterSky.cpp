#include "BoosterSky.h"

#include "sky/Starfield.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;
using quelt::design::Starfield::fbm;
using quelt::design::Starfield::Random;
using quelt::design::Starfield::smooth;
using std::lerp;

namespace vesk::BoosterSky {

namespace {

// A bank is three times as wide as it is tall: the page scales it to its
// layer's height and repeats it sideways, so it must join its own edges.
constexpr int bankWidth = 1536;
constexpr int bankHeight = 512;
// The aurora covers a layer about 3.3 times as wide as it is tall.
constexpr int bandWidth = 1280;
constexpr int bandHeight = 400;

uchar byte(double v) {
    return uchar(std::clamp(std::lround(v * 255), 0L, 255L));
}

// Noise that repeats every `period` along x: the samples one period apart
// are cross-faded, and the spread that averaging takes away is put back.
double loopedFbm(std::uint32_t seed, double x, double y, double period, int octaves) {
    const double f = x / period - std::floor(x / period);
    const double a = fbm(seed, f * period, y, octaves);
    const double b = fbm(seed, (f - 1) * period, y, octaves);
    const double spread = std::sqrt((1 - f) * (1 - f) + f * f);
    return std::clamp(0.5 + ((1 - f) * a + f * b - 0.5) / spread, 0.0, 1.0);
}

struct Heap {
    double cx, cy, rx, ry;
};

// One bank: a flat body under a row of rounded domes, each crowned with
// smaller puffs, as cumulus tops look from above. Far banks (low index) have
// smaller heaps and paler, hazier colours; near ones are bigger and darker.
class Bank {
public:
    explicit Bank(int i)
        : seed_(5003 + 211 * std::uint32_t(i)), size_(0.7 + 0.1 * i), far_(1 - i / 4.0) {
        Random random{std::uint32_t(307 + 29 * i)};
        const int count = 11 - i;
        for (int k = 0; k < count; ++k) {
            // Spread evenly with a jitter, so no stretch of the bank is bare.
            const double cx = aspect * (k + 0.7 * random.next()) / count;
            const double rx = size_ * (0.16 + 0.1 * random.next());
            const double ry = size_ * (0.1 + 0.08 * random.next());
            const Heap dome{cx, top + 0.04 + 0.04 * random.next(), rx, ry};
            heaps_.append(dome);
            const int puffs = 1 + int(random.next() * 3);
            for (int p = 0; p < puffs; ++p) {
                const double side = 2 * random.next() - 1;
                const double scale = 0.35 + 0.25 * random.next();
                heaps_.append({dome.cx + 0.6 * side * dome.rx,
                               dome.cy - dome.ry * (0.7 - 0.3 * std::abs(side)), dome.rx * scale,
                               dome.ry * (scale + 0.1)});
            }
        }
    }

    struct Sample {
        double alpha;
        double light;  // 1 on the tops of the heaps, 0 under them
    };

    // The bank at (x across in heights, v down).
    Sample at(double x, double v) const {
        double density = 1.6 * smooth((v - top) / 0.12);
        double light = 0;
        for (const Heap& h : heaps_) {
            double dx = x - h.cx;
            dx -= aspect * std::round(dx / aspect);
            const double du = dx / h.rx;
            const double dv = (v - h.cy) / h.ry;
            const double e = std::exp(-(du * du + dv * dv));
            density += e;
            light += e * smooth(0.5 - 0.8 * dv);
        }
        const double k = 6 / size_;
        const double noise = loopedFbm(seed_, x * k, v * k, aspect * k, 5);
        const double alpha = smooth((density * (0.6 + 0.8 * noise) - 0.45) / 0.4);
        return {alpha, density > 0 ? std::clamp(light / density, 0.0, 1.0) : 0};
    }

    void pixel(double x, double v, uchar* rgba) const {
        const Sample s = at(x, v);
        if (s.alpha <= 0) {
            std::fill(rgba, rgba + 4, uchar(0));
            return;
        }
        // Moonlight from above: the silhouette glows where nothing of the
        // bank covers it from just above, and each heap's top is lit.
        const double rim = 1 - at(x, v - 0.04).alpha;
        const double grain = loopedFbm(seed_ + 7, x * 14, v * 14, aspect * 14, 3);
        const double shade =
            std::clamp((0.7 * s.light + 0.3 * rim) * (0.8 + 0.4 * grain), 0.0, 1.0);
        const double body[3] = {lerp(0.1, 0.2, far_), lerp(0.13, 0.25, far_),
                                lerp(0.3, 0.46, far_)};
        const double lit[3] = {lerp(0.52, 0.5, far_), lerp(0.56, 0.55, far_),
                               lerp(0.8, 0.76, far_)};
        const double deep = 1 - 0.4 * smooth((v - top) / 0.6);
        for (int c = 0; c < 3; ++c) rgba[c] = byte(lerp(body[c], lit[c], shade) * deep);
        rgba[3] = byte(s.alpha);
    }

    static constexpr double aspect = double(bankWidth) / bankHeight;
    // Where the flat body begins; the heaps rise above it. The page shows
    // little more than the top third of each bank before the next one.
    static constexpr double top = 0.32;

private:
    std::uint32_t seed_;
    double size_;
    double far_;
    QList<Heap> heaps_;
};

QImage bank(int i) {
    const Bank b(i);
    // Format_RGBA8888 keeps the bytes in R, G, B, A order.
    QImage image(bankWidth, bankHeight, QImage::Format_RGBA8888);
    for (int y = 0; y < bankHeight; ++y) {
        uchar* line = image.scanLine(y);
        const double v = (y + 0.5) / bankHeight;
        for (int x = 0; x < bankWidth; ++x) b.pixel((x + 0.5) / bankHeight, v, line + 4 * x);
    }
    return image;
}

// An aurora band: a bright wavy lower edge with rays rising from it and
// fading upwards; band 0 runs green into violet and climbs to the right,
// band 1 runs teal into rose and climbs to the left.
QImage band(int i) {
    const std::uint32_t seed = 8011 + 613 * std::uint32_t(i);
    const double edgeColour[3] = {i == 0 ? 0.3 : 0.24, i == 0 ? 1.0 : 0.86, i == 0 ? 0.63 : 0.9};
    const double midColour[3] = {0.16, i == 0 ? 0.78 : 0.62, i == 0 ? 0.82 : 0.9};
    const double topColour[3] = {i == 0 ? 0.55 : 0.78, i == 0 ? 0.4 : 0.43, i == 0 ? 0.94 : 0.9};
    const double rise = i == 0 ? 0.26 : 0.2;
    QImage image(bandWidth, bandHeight, QImage::Format_RGBA8888);
    for (int y = 0; y < bandHeight; ++y) {
        auto* bytes = image.scanLine(y);
        const double v = (y + 0.5) / bandHeight;
        for (int x = 0; x < bandWidth; ++x) {
            const double u = (x + 0.5) / bandWidth;
            const double slope = i == 0 ? 0.6 - 0.24 * u : 0.4 + 0.16 * u;
            const double edge = slope +
                                0.05 * std::sin(2 * std::numbers::pi * (1.3 * u + 0.3 * i)) +
                                0.03 * std::sin(2 * std::numbers::pi * (4.1 * u + 0.7 * i)) +
                                0.12 * (fbm(seed, u * 5, 0.5, 3) - 0.5);
            const double d = edge - v;
            const double glow = d >= 0 ? std::exp(-d / rise) : std::exp(-(d / 0.05) * (d / 0.05));
            // Rays: fine across, long upwards.
            const double rays = 0.25 + 0.75 * std::pow(fbm(seed + 1, u * 70, v * 1.4, 3), 1.6);
            const double folds = 0.3 + 0.7 * smooth(fbm(seed + 2, u * 7, 0.3, 2) * 2 - 0.5);
            const double alpha = std::clamp(1.5 * glow * rays * folds, 0.0, 1.0);
            const double up = smooth(d / 0.32);
            const double mix = std::clamp(up * 2, 0.0, 1.0);
            const double high = std::clamp(up * 2 - 1, 0.0, 1.0);
            for (int c = 0; c < 3; ++c)
                bytes[4 * x + c] =
                    byte(lerp(lerp(edgeColour[c], midColour[c], mix), topColour[c], high));
            bytes[4 * x + 3] = byte(alpha);
        }
    }
    return image;
}

}  // namespace

QStringList names() {
    return {u"cloud-0"_s, u"cloud-1"_s,  u"cloud-2"_s, u"cloud-3"_s,
            u"cloud-4"_s, u"aurora-0"_s, u"aurora-1"_s};
}

std::optional<QImage> picture(const QString& name) {
    const qsizetype i = names().indexOf(name);
    if (i < 0) return std::nullopt;
    return i < 5 ? bank(int(i)) : band(int(i - 5));
}

}  // namespace vesk::BoosterSky
