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

// The picture swaybar shows in a slot: of the square pictures the nearest
// (a smaller one counting twice as far), scaled to the slot when it is not
// the slot's own.
QImage shownBySwaybar(const QList<StatusNotifierItem::Pixmap>& pixmaps, int slot) {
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

// The picture waybar (0.9) shows in a slot: the largest picture offered,
// whatever its shape, scaled bilinearly to the square slot.
QImage shownByWaybar(const QList<StatusNotifierItem::Pixmap>& pixmaps, int slot) {
    const StatusNotifierItem::Pixmap* largest = nullptr;
    for (const StatusNotifierItem::Pixmap& p : pixmaps)
        if (!largest || p.width * p.height > largest->width * largest->height) largest = &p;
    if (!largest) return {};
    return decodedPixmap(*largest).scaled(slot, slot, Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation);
}

struct Host {
    const char* name;
    QImage (*shown)(const QList<StatusNotifierItem::Pixmap>&, int);
};
const Host hosts[] = {{"swaybar", shownBySwaybar}, {"waybar", shownByWaybar}};

// How much of a picture's ink (half opaque or more) lies where the mark
// drawn for the slot has its own: the share of both inks' union that both
// cover. The V and its dot drawn anew cover about three quarters of what a
// larger mark scaled down does; four letters squeezed into the slot cover
// little of it.
double likeTheMark(const QImage& shown, int slot) {
    const QImage mark = StatusGlyph::drawSquare(slot, Qt::white, Qt::black);
    int both = 0, either = 0;
    for (int y = 0; y < slot; ++y)
        for (int x = 0; x < slot; ++x) {
            const bool a = qAlpha(shown.pixel(x, y)) >= 128;
            const bool b = qAlpha(mark.pixel(x, y)) >= 128;
            both += a && b;
            either += a || b;
        }
    return either == 0 ? 0 : double(both) / either;
}

}  // namespace

// The table: every picture the tray is given (the six square sizes), in
// every look, on both bars.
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
            ASSERT_EQ(pixmaps.size(), 6);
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

// The item as swaybar and waybar show it, each by its own rule, in the
// slots trays give (16, 22 and 24 pixels) at 1x and 2x, in every look on
// both bars: the mark's V and dot, standing out. swaybar finds a picture of
// each slot's own size; waybar scales the largest, which is the mark too.
//
// With VESK_SHELL_SHOTS naming a folder, each host's strip of each slot is
// saved there, as shown and enlarged eight times (each pixel a square) to
// look at.
TEST(TrayGlyphContrast, TheMarkInEveryHostsSlotOnBothBars) {
    const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
    for (const Host& host : hosts)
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
                        const std::string row = std::string(host.name) + " " +
                                                std::to_string(slot) + " px, look " +
                                                std::to_string(look);
                        const StatusGlyph::Tones tones = StatusGlyph::tones({dimmed, guessedLight});
                        const QImage shown =
                            host.shown(StatusNotifierItem::pixmapsOf(
                                           StatusGlyph::icon({dimmed, guessedLight})),
                                       slot);
                        ASSERT_EQ(shown.size(), QSize(slot, slot)) << row;
                        if (host.shown == shownBySwaybar) {
                            EXPECT_EQ(shown, StatusGlyph::drawSquare(slot, tones.ink, tones.halo)
                                                 .convertToFormat(QImage::Format_ARGB32))
                                << row << ": the slot's own picture";
                        }
                        EXPECT_GE(likeTheMark(shown, slot), 0.6) << row;
                        const int x = slot + look * slot * 2;
                        for (const int bar : {0, 1}) {
                            const int y = bar * barHeight + (barHeight - slot) / 2;
                            painter.drawImage(x, y, shown);
                            const Standing standing =
                                standingOn(shown, bar == 0 ? blackBar : lightBar);
                            EXPECT_GE(standing.share, 1.0 / 3) << row << " bar " << bar;
                        }
                        ++look;
                    }
                painter.end();
                if (!folder.isEmpty()) {
                    QDir().mkpath(folder);
                    const QString name = QStringLiteral("tray-glyph-%1-%2-%3x")
                                             .arg(QLatin1String(host.name))
                                             .arg(slotPoints)
                                             .arg(scale);
                    EXPECT_TRUE(strip.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
                    EXPECT_TRUE(
                        strip.scaled(strip.size() * 8 / scale)
                            .save(QDir(folder).filePath(name + QStringLiteral("-enlarged.png"))));
                }
            }
}
