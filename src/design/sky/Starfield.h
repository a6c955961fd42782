// The star picture of the night sky: a Milky Way band, a dust of faint specks
// along it and up to 5200 stars in five colour classes (soft halos on the
// brighter ones, four-point flares on a few). It depends only on the view's
// size in points and the display scale: every random choice comes from fixed
// seeds, so one size and scale always give the same picture, byte for byte.
//
// Painting takes tens of milliseconds, so it runs on a small pool of its own;
// `Starfield::image` keeps the task of the most recently asked size (one
// slot, shared by every caller of that size) and keeps every finished picture
// as a PNG file in the caches folder for later requests and launches.
#pragma once

#include <QFuture>
#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace quelt::design::Starfield {

// The pixel size and the drawing area of a request. The picture is designed
// at one to two units a point (dpr) and stretched to its pixels.
struct Geometry {
    int pixelWidth = 0;
    int pixelHeight = 0;
    double dpr = 1;
    double width = 0;   // drawing area W, units
    double height = 0;  // drawing area H, units

    bool operator==(const Geometry&) const = default;
};

// Absent for sizes that give no picture: an empty or negative pixel or
// drawing size, anything not finite, or an edge over `maxEdge` pixels.
std::optional<Geometry> geometry(QSizeF points, double scale);
inline constexpr int maxEdge = 16384;

// "390x844@300" for 390 by 844 points at scale 3; absent where geometry() is.
std::optional<QString> key(QSizeF points, double scale);
// "sky-stars-v1-390x844@300.png"
QString fileName(const QString& key);

// What one painting drew (for tests and tuning).
struct Counts {
    int dustSpecks = 0;
    int starAttempts = 0;
    int squares = 0;
    int halos = 0;
    int flares = 0;

    bool operator==(const Counts&) const = default;
};

// The whole picture (premultiplied ARGB); a null image when there is none.
QImage paint(QSizeF points, double scale, Counts* counts = nullptr);

// The Milky Way raster for a drawing area of W by H units (360 columns);
// null when it cannot be made.
QImage milkyWay(double W, double H);
// The dust and the stars, drawn into a painter whose transform maps the
// drawing area (W by H units, origin top left). They return what they drew.
int starDust(QPainter& painter, double W, double H, double dpr);
Counts stars(QPainter& painter, double W, double H, double cw, double ch, double dpr);

// Where a point (u across, t down, both fractions) lies from the band's
// centre line, in units of the picture's height, for the aspect a = W / H.
double bandDistance(double u, double t, double aspect);

// The mulberry32 generator: a draw in [0, 1).
struct Random {
    std::uint32_t state;
    double next();
};

// The smooth step: 0 up to 0, 1 from 1, an S-curve between.
double smooth(double v);

// Smooth value noise in [0, 1].
struct Noise {
    std::uint32_t seed;
    double value(double x, double y) const;
};
// A fractal sum of `octaves` octaves of the seed's noise, normalised to [0, 1].
double fbm(std::uint32_t seed, double x, double y, int octaves);

// One star colour class: its weight and colour (0...255).
struct ColorClass {
    double weight;
    int red;
    int green;
    int blue;
};
inline constexpr ColorClass colors[] = {
    {0.18, 190, 212, 255}, {0.58, 255, 252, 248}, {0.15, 255, 236, 204},
    {0.06, 255, 210, 172}, {0.03, 236, 200, 255},
};

// The picture of a size and scale, from the one-slot task of the shared
// cache. Finishes with a null image when there is none. Never waits on the
// calling thread; chain on the future (or watch it) for the result.
QFuture<QImage> image(QSizeF points, double scale);

}  // namespace quelt::design::Starfield

namespace quelt::design {

// The one-slot memory cache, the PNG files and the painting pool behind
// Starfield::image. The program uses the shared one; tests make their own
// with a folder and a painter of their choosing.
class StarfieldCache {
public:
    using Painter = std::function<QImage(QSizeF points, double scale)>;

    // `folder` absent: nothing is read or written, every miss paints.
    explicit StarfieldCache(std::optional<QString> folder, Painter painter = {}, int threads = 2);
    ~StarfieldCache();
    StarfieldCache(const StarfieldCache&) = delete;
    StarfieldCache& operator=(const StarfieldCache&) = delete;

    // The cache of the user's caches folder.
    static StarfieldCache& shared();

    QFuture<QImage> image(QSizeF points, double scale);

    // The file of a key; absent without a folder.
    std::optional<QString> cacheFile(const QString& key) const;
    // The picture stored under a key, when it is a readable PNG of the
    // expected pixel size; otherwise null.
    QImage readCache(const QString& key, QSize expected) const;
    // Stores a picture atomically; failures are dropped (the next miss paints).
    void writeCache(const QImage& picture, const QString& key) const;

private:
    QImage generate(QSizeF points, double scale, const QString& key) const;

    std::optional<QString> folder_;
    Painter painter_;
    QThreadPool pool_;
    std::mutex lock_;  // guards current_ only
    std::optional<std::pair<QString, QFuture<QImage>>> current_;
};

}  // namespace quelt::design
