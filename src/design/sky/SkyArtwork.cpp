#include "sky/SkyArtwork.h"

#include "sky/SkyArt.h"
#include "sky/Starfield.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quelt::design::SkyArtwork {

namespace {

constexpr int cloudWidth = 480;
constexpr int cloudHeight = 269;  // 0.56 of the width, as the sprites are drawn
constexpr int curtainWidth = 1024;
constexpr int curtainHeight = 512;

double smooth(double v) {
    if (v <= 0) return 0;
    if (v >= 1) return 1;
    return v * v * (3 - 2 * v);
}

double lerp(double p, double q, double f) {
    return p + (q - p) * f;
}

uchar byte(double v) {
    return uchar(std::clamp(std::lround(v * 255), 0L, 255L));
}

struct Blob {
    double cx, cy, rx, ry;
};

// The cumulus of sprite i: a flat base with rounded heaps on top.
QList<Blob> heaps(int i) {
    Starfield::Random random{std::uint32_t(101 + 17 * i)};
    QList<Blob> blobs{{0.5, 0.7, 0.36, 0.11}};
    const int count = 5 + int(random.next() * 4);
    for (int k = 0; k < count; ++k) {
        const double cx = 0.2 + 0.6 * random.next();
        const double middle = 1 - std::abs(cx - 0.5) * 1.6;
        const double cy = 0.64 - 0.2 * middle * random.next();
        blobs.append({cx, cy, 0.09 + 0.09 * random.next() * (0.5 + middle),
                      0.12 + 0.12 * middle * random.next()});
    }
    return blobs;
}

// The opacity of sprite i at (u, v), and how lit it is (1 on the tops).
std::pair<double, double> cloudAt(const QList<Blob>& blobs, std::uint32_t seed, double u,
                                  double v) {
    double density = 0;
    double light = 0;
    for (const Blob& b : blobs) {
        const double du = (u - b.cx) / b.rx;
        const double dv = (v - b.cy) / b.ry;
        const double e = std::exp(-(du * du + dv * dv));
        density += e;
        light += e * smooth(0.5 - 0.5 * dv);
    }
    const double noise = Starfield::fbm(seed, u * 7, v * 7 * 0.56, 4);
    const double fine = Starfield::fbm(seed + 7, u * 22, v * 22 * 0.56, 3);
    const double edge = smooth(std::min(u, 1 - u) / 0.06) * smooth(std::min(v, 1 - v) / 0.08);
    const double alpha =
        smooth((density * (0.7 + 0.6 * noise) - 0.55) / 0.45) * edge * (0.85 + 0.15 * fine);
    const double lit = density > 0 ? std::clamp(light / density, 0.0, 1.0) : 0;
    return {alpha, lit};
}

QImage cloud(int i, bool dawn) {
    QImage image(cloudWidth, cloudHeight, QImage::Format_ARGB32);
    const QList<Blob> blobs = heaps(i);
    const std::uint32_t seed = 7001 + 131 * std::uint32_t(i);
    // Lit tops and shaded bases: white to blue-grey by day, peach to
    // lavender at dawn.
    const double top[3] = {dawn ? 1.0 : 1.0, dawn ? 0.83 : 1.0, dawn ? 0.66 : 1.0};
    const double base[3] = {dawn ? 0.78 : 0.79, dawn ? 0.58 : 0.84, dawn ? 0.76 : 0.93};
    for (int y = 0; y < cloudHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < cloudWidth; ++x) {
            const double u = (x + 0.5) / cloudWidth;
            const double v = (y + 0.5) / cloudHeight;
            const auto [alpha, lit] = cloudAt(blobs, seed, u, v);
            const double shade = std::clamp(0.35 + 0.65 * lit - 0.25 * v, 0.0, 1.0);
            line[x] = qRgba(byte(lerp(base[0], top[0], shade)), byte(lerp(base[1], top[1], shade)),
                            byte(lerp(base[2], top[2], shade)), byte(alpha));
        }
    }
    return image;
}

// A curtain of rays hanging from a wavy lower edge: green below, fading to
// violet (curtain 0) or teal (curtain 1) above.
QImage curtain(int i) {
    QImage image(curtainWidth, curtainHeight, QImage::Format_ARGB32);
    const std::uint32_t seed = 9001 + 977 * std::uint32_t(i);
    const double phase = i == 0 ? 0.15 : 0.6;
    const double low[3] = {0.28, 1.0, 0.62};
    const double high[3] = {i == 0 ? 0.55 : 0.2, i == 0 ? 0.35 : 0.75, i == 0 ? 1.0 : 0.95};
    for (int y = 0; y < curtainHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < curtainWidth; ++x) {
            const double u = (x + 0.5) / curtainWidth;
            const double v = (y + 0.5) / curtainHeight;
            const double edge = 0.62 + 0.1 * std::sin(2 * std::numbers::pi * (1.3 * u + phase)) +
                                0.08 * (Starfield::fbm(seed, u * 3, 0.5, 3) - 0.5);
            const double rays = 0.35 + 0.65 * Starfield::fbm(seed + 1, u * 48, v * 0.8, 3);
            const double above = v < edge ? std::exp(-(edge - v) / 0.22)
                                          : std::exp(-std::pow((v - edge) / 0.025, 2));
            const double sides = smooth(std::min(u, 1 - u) / 0.18) * smooth(v / 0.1);
            const double alpha = std::clamp(0.9 * above * rays * sides, 0.0, 1.0);
            const double mix = smooth(std::clamp((edge - v) / 0.35, 0.0, 1.0));
            line[x] = qRgba(byte(lerp(low[0], high[0], mix)), byte(lerp(low[1], high[1], mix)),
                            byte(lerp(low[2], high[2], mix)), byte(alpha));
        }
    }
    return image;
}

}  // namespace

QStringList names() {
    return SkyArt::cloudNames() + SkyArt::dawnCloudNames() + SkyArt::auroraNames();
}

std::optional<QImage> picture(const QString& name) {
    for (int i = 0; i < 5; ++i) {
        if (name == SkyArt::cloudNames()[i]) return cloud(i, false);
        if (name == SkyArt::dawnCloudNames()[i]) return cloud(i, true);
    }
    for (int i = 0; i < 2; ++i)
        if (name == SkyArt::auroraNames()[i]) return curtain(i);
    return std::nullopt;
}

QByteArray png(const QImage& picture) {
    // A new image takes its density from the screen when there is one, and
    // the PNG records it: fixed here (Qt's value without a screen, 100 dpi),
    // the same bytes come out of the tool and of a program with a display.
    constexpr int dotsPerMeter = 3937;
    QImage fixed = picture;
    fixed.setDotsPerMeterX(dotsPerMeter);
    fixed.setDotsPerMeterY(dotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(fixed);
    return bytes;
}

}  // namespace quelt::design::SkyArtwork
