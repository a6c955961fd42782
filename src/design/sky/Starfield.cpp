/*
 * Paints a repeatable starry sky and keeps the result in memory and on disk. Starfield::paint()
 * fixes the sizes with geometry(), lays down the band from milkyWay(), then scatters dust and
 * stars whose density follows bandDistance(). Fixed seeds make the same input give the same sky.
 * StarfieldCache runs this on its own pool: image() shares the future of the latest key, and
 * generate() tries the stored file before painting and saving.
 */
#include "sky/Starfield.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quelt::design::Starfield {

// Eases between 0 and 1 with a flat slope at both ends; 0.25 gives 0.0625 × 2.5 = 0.15625.
double smooth(double v) {
    if (v <= 0) return 0;
    if (v >= 1) return 1;
    return v * v * (3 - 2 * v);
}

namespace {

// Rounded to the nearest whole number, halves away from zero.
double roundHalfAway(double v) {
    return std::round(v);
}

// A whole number of a bounded real (callers have checked the range).
int whole(double v) {
    return int(std::round(v));
}

double lerp(double p, double q, double f) {
    return p + (q - p) * f;
}

// The band's slope factor: 0.4 × 3 in doubles, one unit in the last place
// above 1.2.
const double bandSlope = 0.4 * 3;

QColor rgba(double r, double g, double b, double alpha) {
    return QColor::fromRgbF(float(r / 255), float(g / 255), float(b / 255),
                            float(std::clamp(alpha, 0.0, 1.0)));
}

}  // namespace

// Works out two sizes: the real pixels of the picture, and a drawing area whose scale is held
// between 1 and 2. For 400 × 800 points at scale 3 the picture is 1200 × 2400, while dpr is 2 and
// the drawing area 800 × 1600.
std::optional<Geometry> geometry(QSizeF points, double scale) {
    const double cw = points.width();
    const double ch = points.height();
    if (!std::isfinite(cw) || !std::isfinite(ch) || !std::isfinite(scale)) return std::nullopt;
    const double pw = roundHalfAway(cw * scale);
    const double ph = roundHalfAway(ch * scale);
    // Stated positively and negated, so that the int casts below see just values from 1 to
    // maxEdge.
    if (!(pw > 0 && ph > 0 && pw <= maxEdge && ph <= maxEdge)) return std::nullopt;
    const double dpr = std::clamp(scale, 1.0, 2.0);
    const double W = roundHalfAway(dpr * cw);
    const double H = roundHalfAway(dpr * ch);
    // A tiny scale can leave pixels where the drawing area is still huge.
    if (!(W > 0 && H > 0 && W <= 2.0 * maxEdge * 2 && H <= 2.0 * maxEdge * 2)) return std::nullopt;
    return Geometry{int(pw), int(ph), dpr, W, H};
}

// Names a picture by rounded points and hundredths of scale: 390.4 × 844 at 2 becomes 390x844@200.
// Sizes that round alike therefore share one key.
std::optional<QString> key(QSizeF points, double scale) {
    if (!geometry(points, scale)) return std::nullopt;
    const double w = roundHalfAway(points.width());
    const double h = roundHalfAway(points.height());
    const double s = roundHalfAway(scale * 100);
    // Keeps the conversions to qint64 within range.
    if (!(std::abs(w) < 1e9 && std::abs(h) < 1e9 && std::abs(s) < 1e9)) return std::nullopt;
    return QStringLiteral("%1x%2@%3").arg(qint64(w)).arg(qint64(h)).arg(qint64(s));
}

QString fileName(const QString& key) {
    return QStringLiteral("sky-stars-v1-") + key + QStringLiteral(".png");
}

// Unsigned arithmetic wraps modulo 2^32, which the generator relies on. Dividing by 2^32 gives a
// number from 0 up to, but not including, 1. Each call advances the state, so adding or removing a
// call shifts every later value of that sequence.
double Random::next() {
    state += 0x6D2B79F5u;
    std::uint32_t t = state;
    t = (t ^ (t >> 15)) * (t | 1u);
    t = t ^ (t + (t ^ (t >> 7)) * (t | 61u));
    return double(t ^ (t >> 14)) / 4294967296.0;
}

// Blends pseudo-random values at the four corners of the cell around the point. Using floor rather
// than truncation keeps the fractions between 0 and 1 for negative coordinates too.
double Noise::value(double x, double y) const {
    const double fi = std::floor(x);
    const double fj = std::floor(y);
    // Lattice coordinates wrap modulo 2^32 like the hash does.
    const auto i = std::uint32_t(std::int64_t(fi));
    const auto j = std::uint32_t(std::int64_t(fj));
    const double fx = x - fi;
    const double fy = y - fj;
    const auto lattice = [this](std::uint32_t a, std::uint32_t b) {
        std::uint32_t h = seed + a * 0x165667B1u + b * 0x27D4EB2Fu;
        h = (h ^ (h >> 13)) * 0x4BF19F61u;
        // Keeps 24 bits and divides by their largest value, so a corner can be exactly 0 or
        // exactly 1.
        return double((h ^ (h >> 16)) & 16777215u) / 16777215.0;
    };
    // The fade has zero slope at 0 and 1, so neighbouring cells join without a visible crease.
    const auto fade = [](double f) { return f * f * f * (f * (6 * f - 15) + 10); };
    const double qx = fade(fx);
    return lerp(lerp(lattice(i, j), lattice(i + 1, j), qx),
                lerp(lattice(i, j + 1), lattice(i + 1, j + 1), qx), fade(fy));
}

// Sums noise at rising frequency and halving weight. Dividing by the total weight, 0.875 for three
// octaves, keeps the result between 0 and 1 whatever the number of octaves; none at all gives 0.
double fbm(std::uint32_t seed, double x, double y, int octaves) {
    const Noise noise{seed};
    double sum = 0;
    double weights = 0;
    double weight = 0.5;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += weight * noise.value(x, y);
        weights += weight;
        weight /= 2;
        x = 2.03 * x + 17.3;
        y = 2.03 * y + 9.1;
    }
    return weights > 0 ? sum / weights : 0;
}

// Distance from a point to the band's curved centre line, in picture heights. The line starts at u
// = -0.1, t = 0.95 and ends at u = 1.1, t = -0.05, so both ends lie outside the picture.
double bandDistance(double u, double t, double aspect) {
    const double k = bandSlope * aspect;
    const double X = (u + 0.1) * aspect;
    const double Y = t - 0.95;
    // Position of the nearest point on the straight line between the ends, 0 at the lower left and
    // 1 at the upper right. The clamp stops it at the ends.
    const double s = std::clamp((k * X - Y) / (k * k + 1), 0.0, 1.0);
    // The sine bows the line downwards by up to 0.06 at its middle. As s was found on the straight
    // line, the distance is approximate where the band bends.
    return std::hypot(X - k * s, s - 0.06 * std::sin(std::numbers::pi * s) + Y);
}

QImage milkyWay(double W, double H) {
    if (!(W > 0 && H > 0)) return {};
    const int columns = 360;
    // Follows the picture's proportions: 800 × 1600 gives 720 rows. The floor of 110 also keeps
    // rows - 1 below from being zero, and the cap of 1e6 keeps the conversion to int in range.
    const int rows = std::max(110, whole(std::min(360.0 * H / W, 1e6)));
    QImage raster(columns, rows, QImage::Format_RGBA8888_Premultiplied);
    if (raster.isNull()) return {};
    raster.fill(0);
    // Multiplying u by the aspect measures both axes in picture heights, so the noise is not
    // stretched in wide or tall pictures.
    const double a = W / H;
    for (int r = 0; r < rows; ++r) {
        uchar* line = raster.scanLine(r);
        const double t = double(r) / double(rows - 1);
        for (int c = 0; c < columns; ++c) {
            const double u = double(c) / 359.0;
            const double d = bandDistance(u, t, a);
            const double g = std::exp(-(d / 0.26) * (d / 0.26));
            // Far from the band, beyond a distance of about 0.56, the pixel stays transparent and
            // the costly noise is skipped.
            if (g < 0.01) continue;
            const double broad = 0.55 + 0.45 * fbm(2445500261u, 2.6 * a * u, 2.6 * t, 3);
            const double grain = 0.72 + 0.28 * fbm(4233599939u, 36 * a * u, 36 * t, 3);
            const double e1 = std::exp(-(d / 0.1) * (d / 0.1));
            const double e2 = std::exp(-((d - 0.012) / 0.034) * ((d - 0.012) / 0.034));
            // Dark lanes: noise up to 0.36 gives none and from 0.62 gives full strength. Near the
            // centre line, where e2 peaks, they take away up to 72 percent of the core.
            const double q = smooth((fbm(3041533487u, 9 * a * u + 3, 9 * t + 7, 4) - 0.36) / 0.26);
            const double core = std::min(1.0, 0.34 * broad * grain * e1 * (1 - 0.72 * q * e2));
            const double glow = std::min(1.0, 0.085 * g * (0.65 + 0.35 * broad));
            const double alpha = std::min(1.0, glow + core);
            // Besides skipping pixels of about one step in 255, this guarantees that glow + core
            // is above zero for the division below.
            if (alpha < 0.004) continue;
            // Whitens the middle of the band: 1 on the centre line, 0 once e1 falls to 0.3 / 1.3,
            // about 0.23.
            const double m = smooth(1.3 * e1 - 0.3);
            const double h = smooth((fbm(1130699095u, 3.2 * a * u, 3.2 * t, 2) - 0.4) / 0.3);
            const double C[3] = {lerp(170 + 85 * h, 255, m), lerp(196 - 10 * h, 238, m),
                                 lerp(255 - 25 * h, 236, m)};
            const double G[3] = {122, 118, 232};
            const double A = roundHalfAway(255 * alpha);
            uchar* pixel = line + 4 * c;
            for (int channel = 0; channel < 3; ++channel) {
                // Averages the two tints by their strengths, then premultiplies as the raster's
                // format requires. For v = 204 and alpha 0.5, A is 128 and the stored channel 102.
                // Capping v at 255 keeps a channel from exceeding A.
                const double v = (glow * G[channel] + core * C[channel]) / (glow + core);
                pixel[channel] =
                    uchar(std::min(roundHalfAway(std::min(v, 255.0) * A / 255), 255.0));
            }
            pixel[3] = uchar(A);
        }
    }
    return raster;
}

int starDust(QPainter& painter, double W, double H, double dpr) {
    // Dividing by dpr squared makes the number depend on points, not pixels: 800 × 1600 at dpr 2
    // gives 320000 × 0.0016 = 512 tries.
    const int count = whole(W * H / (dpr * dpr) * 0.0016);
    if (count <= 0) return 0;
    const double side = std::max(roundHalfAway(0.8 * dpr), 1.0);
    const double a = W / H;
    Random random{19};
    int drawn = 0;
    for (int i = 0; i < count; ++i) {
        const double x = random.next();
        const double y = random.next();
        const double d = bandDistance(x, y, a);
        const double g = std::exp(-(d / 0.1) * (d / 0.1));
        // Keeps a speck with probability g, so the dust gathers along the band. A rejected one
        // skips the brightness draw, and the sequence moves on from there.
        if (random.next() > g) continue;
        const double r = random.next();
        painter.fillRect(QRectF(roundHalfAway(x * W), roundHalfAway(y * H), side, side),
                         rgba(236, 240, 255, 0.08 + 0.3 * r * r));
        ++drawn;
    }
    return drawn;
}

Counts stars(QPainter& painter, double W, double H, double cw, double ch, double dpr) {
    Counts counts;
    // 400 × 800 points give 672 attempts, and larger areas stop at 5200. The inner limit keeps the
    // conversion to int in range.
    const int n = std::min(whole(std::min(0.0021 * cw * ch, 1e7)), 5200);
    int flaresLeft = whole(std::min(cw * ch / 160000, 1e7)) + 8;
    const double a = W / H;
    const double ms = std::max(0.8 * dpr, 1.0);
    counts.starAttempts = std::max(n, 0);
    Random random{7};
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const double x = random.next();
        const double y = random.next();
        const double d = bandDistance(x, y, a);
        const double g = std::exp(-(d / 0.18) * (d / 0.18));
        // On the centre line each attempt succeeds; far from it about 40 percent do.
        if (random.next() > 0.6 * g + 0.4) continue;
        // The power pushes most stars towards faint: a draw of 0.5 becomes about 0.095.
        const double b = std::pow(random.next(), 3.4);
        // Fades stars towards the bottom, from 1 at the top edge to nearly 0.32 at the lower one.
        const double fall = 0.32 + 0.68 * std::pow(1 - y, 0.6);
        const double alpha = (0.16 + 0.84 * b) * fall;
        const double pick = random.next();
        double red = 255, green = 251, blue = 246;
        double running = 0;
        // Picks the first class whose running weight reaches the draw. If the weights add up to
        // less than the draw, the colour set above stays.
        for (const ColorClass& row : colors) {
            running += row.weight;
            if (running >= pick) {
                red = row.red;
                green = row.green;
                blue = row.blue;
                break;
            }
        }
        const double size = (1.3 * b + 0.45) * dpr;
        const QPointF P(x * W, y * H);
        // Faint stars become squares on whole coordinates of the drawing area, without a gradient.
        // With b = 0.1 and dpr 2, size is 1.16 and the side rounds from 1.624 to 2.
        if (b < 0.3) {
            const double side = std::max(roundHalfAway(1.4 * size), 1.0);
            painter.fillRect(QRectF(roundHalfAway(x * W), roundHalfAway(y * H), side, side),
                             rgba(red, green, blue, alpha));
            ++counts.squares;
            continue;
        }
        const double radius = 3.4 * size;
        QRadialGradient halo(P, radius);
        halo.setColorAt(0, rgba(red, green, blue, std::min(1.1 * alpha, 1.0)));
        halo.setColorAt(0.16, rgba(red, green, blue, 0.8 * alpha));
        halo.setColorAt(0.4, rgba(red, green, blue, 0.18 * alpha));
        halo.setColorAt(1, rgba(red, green, blue, 0));
        painter.setBrush(halo);
        painter.drawEllipse(P, radius, radius);
        ++counts.halos;
        // Flares go to the first bright stars in drawing order, above the lowest fifth, until the
        // allowance is used up; 400 × 800 points allow 2 + 8 = 10.
        if (y < 0.8 && b > 0.72 && flaresLeft > 0) {
            --flaresLeft;
            ++counts.flares;
            const double L = (10 * b + 6) * size;
            const double fa = std::min(0.85 * alpha, 1.0);
            // The stops mirror each other around 0.5, so a spike is brightest at the star and
            // clear at both tips.
            const auto spike = [&](QPointF from, QPointF to) {
                QLinearGradient gradient(from, to);
                const double stops[7][2] = {{0, 0},       {0.36, 0.12}, {0.47, 0.55}, {0.5, 1},
                                            {0.53, 0.55}, {0.64, 0.12}, {1, 0}};
                for (const auto& stop : stops)
                    gradient.setColorAt(stop[0], rgba(red, green, blue, stop[1] * fa));
                return gradient;
            };
            painter.fillRect(QRectF(P.x() - L, P.y() - ms / 2, 2 * L, ms),
                             spike(QPointF(P.x() - L, P.y()), QPointF(P.x() + L, P.y())));
            painter.fillRect(QRectF(P.x() - ms / 2, P.y() - L, ms, 2 * L),
                             spike(QPointF(P.x(), P.y() - L), QPointF(P.x(), P.y() + L)));
        }
    }
    return counts;
}

QImage paint(QSizeF points, double scale, Counts* counts) {
    const auto g = geometry(points, scale);
    if (!g) return {};
    QImage picture(g->pixelWidth, g->pixelHeight, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return {};
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The band is drawn before the painter is scaled, so its rectangle is in real pixels. Dust and
    // stars follow in drawing-area units.
    const QImage band = milkyWay(g->width, g->height);
    if (!band.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.drawImage(QRectF(0, 0, g->pixelWidth, g->pixelHeight), band);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Maps the drawing area onto the pixels: 800 wide into 1200 is a factor of 1.5.
    painter.scale(g->pixelWidth / g->width, g->pixelHeight / g->height);
    const int specks = starDust(painter, g->width, g->height, g->dpr);
    Counts drawn = stars(painter, g->width, g->height, points.width(), points.height(), g->dpr);
    painter.end();
    // Set after stars() because that call returns a fresh set of counts.
    drawn.dustSpecks = specks;
    if (counts) *counts = drawn;
    return picture;
}

QFuture<QImage> image(QSizeF points, double scale) {
    return StarfieldCache::shared().image(points, scale);
}

}  // namespace quelt::design::Starfield

namespace quelt::design {

StarfieldCache::StarfieldCache(std::optional<QString> folder, Painter painter, int threads)
    : folder_(std::move(folder)), painter_(std::move(painter)) {
    if (!painter_)
        painter_ = [](QSizeF points, double scale) { return Starfield::paint(points, scale); };
    pool_.setMaxThreadCount(std::max(threads, 1));
    pool_.setObjectName(QStringLiteral("starfield"));
}

StarfieldCache::~StarfieldCache() {
    // Tasks on the pool use this object, so they must end before its members go.
    pool_.waitForDone();
}

StarfieldCache& StarfieldCache::shared() {
    static StarfieldCache cache([]() -> std::optional<QString> {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (folder.isEmpty()) return std::nullopt;
        return folder;
    }());
    // A picture still being made when the application ends is finished while
    // the application stands: the image writer it ends with leans on Qt's
    // plugin loaders, which are gone by the time the program's statics are
    // destroyed (and this cache is one of them).
    static const bool finishedWithTheApplication = [] {
        qAddPostRoutine([] { shared().pool_.waitForDone(); });
        return true;
    }();
    Q_UNUSED(finishedWithTheApplication);
    return cache;
}

QFuture<QImage> StarfieldCache::image(QSizeF points, double scale) {
    const auto key = Starfield::key(points, scale);
    if (!key) return QtFuture::makeReadyFuture(QImage());
    // The lock spans both the lookup and the start, so simultaneous callers with one key share a
    // single task. Painting happens on the pool, outside the lock.
    std::lock_guard guard(lock_);
    if (current_ && current_->first == *key) return current_->second;
    // A replaced task keeps running for whoever already holds its future.
    QFuture<QImage> task = QtConcurrent::run(
        &pool_, [this, points, scale, key = *key] { return generate(points, scale, key); });
    // Just the latest key is remembered. Its future stays even if the picture turns out null,
    // until another key is asked for.
    current_ = std::pair{*key, task};
    return task;
}

// Runs on a pool thread without the lock, and so must not touch current_. A failed read falls back
// to painting, and a null painting is never stored.
QImage StarfieldCache::generate(QSizeF points, double scale, const QString& key) const {
    const auto g = Starfield::geometry(points, scale);
    if (!g) return {};
    QImage stored = readCache(key, QSize(g->pixelWidth, g->pixelHeight));
    if (!stored.isNull()) return stored;
    QImage painted = painter_(points, scale);
    if (!painted.isNull()) writeCache(painted, key);
    return painted;
}

std::optional<QString> StarfieldCache::cacheFile(const QString& key) const {
    if (!folder_) return std::nullopt;
    return QDir(*folder_).filePath(Starfield::fileName(key));
}

QImage StarfieldCache::readCache(const QString& key, QSize expected) const {
    const auto file = cacheFile(key);
    if (!file) return {};
    QImageReader reader(*file, "png");
    // Sizes of one key may differ by a pixel; anything else is not ours,
    // and its size is known before decoding.
    const QSize size = reader.size();
    // An absent or unreadable file reports an invalid size and ends here as well.
    if (!size.isValid() || std::abs(size.width() - expected.width()) > 1 ||
        std::abs(size.height() - expected.height()) > 1)
        return {};
    QImage picture = reader.read();
    if (picture.isNull()) return {};
    // PNG decoding may choose another format; converting gives stored pictures the same one that
    // Starfield::paint() produces.
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Failures are silent: the caller still has its painted picture, and a later run can paint again.
void StarfieldCache::writeCache(const QImage& picture, const QString& key) const {
    const auto file = cacheFile(key);
    if (!file || !QDir().mkpath(*folder_)) return;
    // QSaveFile writes to a temporary file and replaces the target on commit, so a reader never
    // meets a half-written picture under the final name.
    QSaveFile out(*file);
    if (!out.open(QIODevice::WriteOnly)) return;
    QImageWriter writer(&out, "png");
    if (!writer.write(picture)) {
        out.cancelWriting();
        return;
    }
    out.commit();
}

}  // namespace quelt::design
