// The tray item's picture on the bars users have: a black one (swaybar's
// default, waybar, GNOME's top bar) and a light one (#f0f0f0). The tray is
// given pixels (the status item protocol's IconPixmap) and says nothing of
// its colour, and the program's palette guesses wrong on most desktops;
// so in every look, at every size, the picture must stand out at least
// 3:1 (WCAG's contrast ratio) against both bars, whichever bar the guess
// took it for.
//
// With VESK_SHELL_SHOTS naming a folder, the item on both bars in each
// slot a tray gives is saved there to look at.
#include "tray/StatusGlyph.h"

#include "systray/StatusNotifierItem.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <cmath>

using namespace vesk;
using platform::StatusNotifierItem;

namespace {

// WCAG 2's relative luminance of an sRGB colour.
double luminanceOf(QRgb colour) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) +
           0.0722 * linear(qBlue(colour));
}

double contrastOf(QRgb a, QRgb b) {
    const double la = luminanceOf(a), lb = luminanceOf(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A picture as the tray receives it: ARGB32 in network byte order.
QImage decodedPixmap(const StatusNotifierItem::Pixmap& pixmap) {
    QImage image(pixmap.width, pixmap.height, QImage::Format_ARGB32);
    const auto* from = reinterpret_cast<const quint32*>(pixmap.bytes.constData());
    for (int y = 0; y < pixmap.height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < pixmap.width; ++x)
            line[x] = qFromBigEndian(from[qsizetype(y) * pixmap.width + x]);
    }
    return image;
}

// The picture drawn by a tray over its bar.
QImage overBar(const QImage& picture, QRgb bar) {
    QImage out(picture.size(), QImage::Format_RGB32);
    out.fill(bar);
    QPainter painter(&out);
    painter.drawImage(0, 0, picture);
    return out;
}

// How the picture stands out on a bar: of the pixels the letters cover
// (half opaque or more), the share that stands 3:1 or more against the bar,
// and how far across the letters' width those reach.
struct Standing {
    double share = 0;
    double reach = 0;
};
Standing standingOn(const QImage& picture, QRgb bar) {
    const QImage shown = overBar(picture, bar);
    int covered = 0, standing = 0;
    int left = picture.width(), right = -1, standLeft = picture.width(), standRight = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) < 128) continue;
            ++covered;
            left = std::min(left, x);
            right = std::max(right, x);
            if (contrastOf(shown.pixel(x, y), bar) < 3) continue;
            ++standing;
            standLeft = std::min(standLeft, x);
            standRight = std::max(standRight, x);
        }
    if (covered == 0 || standing == 0) return {};
    return {double(standing) / covered, double(standRight - standLeft + 1) / (right - left + 1)};
}

const QRgb blackBar = qRgb(0, 0, 0);
const QRgb lightBar = qRgb(0xf0, 0xf0, 0xf0);

// The picture a tray takes for a slot: swaybar's choice among the square
// pictures (the nearest, a smaller one counting twice as far), scaled to the
// slot when it is not the slot's own.
QImage shownInSlot(const QList<StatusNotifierItem::Pixmap>& pixmaps, int slot) {
    QImage best;
    int bestError = 0;
    for (const StatusNotifierItem::Pixmap& p : pixmaps) {
        if (p.width != p.height) continue;
        const int error = (p.width < slot ? 2 : 1) * std::abs(p.width - slot);
        if (best.isNull() || error < bestError) {
            best = decodedPixmap(p);
            bestError = error;
        }
    }
    if (best.isNull() || best.width() == slot) return best;
    return best.scaled(slot, slot, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// The table: every picture the tray is given (the six square sizes and the
// wide one), in every look, on both bars.
TEST(TrayGlyphContrast, EveryPictureStandsOutOnDarkAndLightBars) {
    const struct {
        const char* name;
        QRgb colour;
    } bars[] = {{"black bar", blackBar}, {"#f0f0f0 bar", lightBar}};
    for (const bool dimmed : {false, true})
        for (const bool guessedLight : {false, true}) {
            const StatusGlyph::Look look{dimmed, guessedLight};
            const QList<StatusNotifierItem::Pixmap> pixmaps =
                StatusNotifierItem::pixmapsOf(StatusGlyph::icon(look));
            ASSERT_EQ(pixmaps.size(), 7);
            for (const StatusNotifierItem::Pixmap& pixmap : pixmaps)
                for (const auto& bar : bars) {
                    const Standing standing = standingOn(decodedPixmap(pixmap), bar.colour);
                    const std::string row =
                        std::string(bar.name) + ", " + std::to_string(pixmap.width) + "×" +
                        std::to_string(pixmap.height) + (dimmed ? ", dimmed" : ", normal") +
                        (guessedLight ? ", guessed light" : ", guessed dark");
                    // A third of the letters' pixels at 3:1 or more (a ring
                    // or a core of every line), across their whole width
                    // but the halo's rim at either end (two pixels of 16).
                    EXPECT_GE(standing.share, 1.0 / 3) << row;
                    EXPECT_GE(standing.reach, 0.85) << row;
                }
        }
}

// The tones themselves, against both bars: the tone meant for a bar keeps
// 3:1 once blended over it, in all four looks; the ink is opaque.
TEST(TrayGlyphContrast, EachToneKeepsThreeToOneWhereItCarriesTheLetters) {
    for (const bool dimmed : {false, true})
        for (const bool darkInk : {false, true}) {
            const StatusGlyph::Tones tones = StatusGlyph::tones({dimmed, darkInk});
            EXPECT_EQ(tones.ink.alpha(), 255);
            const auto blended = [](const QColor& tone, QRgb bar) {
                const double a = tone.alphaF();
                const auto mix = [a](int over, int under) {
                    return int(std::lround(over * a + under * (1 - a)));
                };
                return qRgb(mix(tone.red(), qRed(bar)), mix(tone.green(), qGreen(bar)),
                            mix(tone.blue(), qBlue(bar)));
            };
            // Light ink shows on the black bar, its dark halo on the light
            // one; dark ink the other way round.
            const QColor& onBlack = darkInk ? tones.halo : tones.ink;
            const QColor& onLight = darkInk ? tones.ink : tones.halo;
            EXPECT_GE(contrastOf(blended(onBlack, blackBar), blackBar), 3) << dimmed << darkInk;
            EXPECT_GE(contrastOf(blended(onLight, lightBar), lightBar), 3) << dimmed << darkInk;
        }
    // The dimmed look differs from the normal one on both bars.
    EXPECT_NE(StatusGlyph::tones({true, false}).ink, StatusGlyph::tones({false, false}).ink);
    EXPECT_NE(StatusGlyph::tones({true, true}).ink, StatusGlyph::tones({false, true}).ink);
}

// The pictures to look at: each look on both bars, in the slots trays give
// (16, 22 and 24 pixels) at 1× and 2×. Every slot has a picture of its own
// size, so no tray has to scale one.
//
// With VESK_SHELL_SHOTS naming a folder, each slot's strip is saved there,
// as shown and enlarged eight times (each pixel a square) to look at.
TEST(TrayGlyphContrast, PicturesOnBothBars) {
    const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
    for (const int scale : {1, 2})
        for (const int slotPoints : {16, 22, 24}) {
            const int slot = slotPoints * scale;
            const int barHeight = slot + 8 * scale;
            QImage strip(slot * 2 * 4 + slot, barHeight * 2, QImage::Format_RGB32);
            QPainter painter(&strip);
            painter.fillRect(0, 0, strip.width(), barHeight, QColor::fromRgb(blackBar));
            painter.fillRect(0, barHeight, strip.width(), barHeight, QColor::fromRgb(lightBar));
            int look = 0;
            for (const bool guessedLight : {false, true})
                for (const bool dimmed : {false, true}) {
                    const QList<StatusNotifierItem::Pixmap> pixmaps =
                        StatusNotifierItem::pixmapsOf(StatusGlyph::icon({dimmed, guessedLight}));
                    const QImage shown = shownInSlot(pixmaps, slot);
                    ASSERT_EQ(shown.size(), QSize(slot, slot)) << slot;
                    EXPECT_EQ(shown, StatusGlyph::drawSquare(
                                         slot, StatusGlyph::tones({dimmed, guessedLight}).ink,
                                         StatusGlyph::tones({dimmed, guessedLight}).halo)
                                         .convertToFormat(QImage::Format_ARGB32))
                        << slot << ": the slot's own picture";
                    const int x = slot + look * slot * 2;
                    for (const int row : {0, 1}) {
                        const int y = row * barHeight + (barHeight - slot) / 2;
                        painter.drawImage(x, y, shown);
                        const QRgb bar = row == 0 ? blackBar : lightBar;
                        const Standing standing = standingOn(shown, bar);
                        EXPECT_GE(standing.share, 1.0 / 3)
                            << slot << " px, look " << look << " row " << row;
                    }
                    ++look;
                }
            painter.end();
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                const QString name = QStringLiteral("tray-glyph-%1-%2x").arg(slotPoints).arg(scale);
                EXPECT_TRUE(strip.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
                EXPECT_TRUE(
                    strip.scaled(strip.size() * 8 / scale)
                        .save(QDir(folder).filePath(name + QStringLiteral("-enlarged.png"))));
            }
        }
}
