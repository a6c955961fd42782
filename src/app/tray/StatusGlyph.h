// The tray item's picture and how it shows the connection: the product's
// letters with their two dots, drawn once per look (normal or dimmed, light
// or dark ink) and kept for the life of the process; the phase shows only as
// the dimmed look and the tooltip.
//
// A tray does not say what colour its bar is, and the program's palette is
// no guide (Qt's light default on sway and GNOME, whose bars are dark), so
// the letters are two-toned: ink with a halo of the opposite tone around
// every line, each tone standing out at least 3:1 from the bars it is meant
// for. Light ink with a dark halo shows on a black bar by its ink and on a
// light one by its halo; the guess of a light tray only swaps the tones.
#pragma once

#include "connection/ConnectionModel.h"

#include <QIcon>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>

namespace vesk::StatusGlyph {

// The glyph's width in points; the letters' design box is 62 by 32 units.
inline constexpr double width = 26;
inline constexpr double designWidth = 62;
inline constexpr double designHeight = 32;
// Drawn at twice the size for sharp pictures on dense screens.
inline constexpr double renderScale = 2;
// The halo around the lines: a point in the wide picture, a pixel round the
// mark, and a pixel in 16 of the side round the letters in the square ones.
inline constexpr double haloWidth = 1;
// A picture that could not be drawn becomes an empty one of this size.
inline constexpr QSize emptySize{27, 14};

// The padded frame of a glyph `w` points wide: the letter box plus 1 point
// above and below (26 by 15.42 at the standard width).
QSizeF frame(double w);

// Dimmed unless the tunnel is on, starting or waiting for approval.
bool dimmed(ConnectionModel::PhaseKind phase);
// "Vesk — подключено" while on, "Vesk — не подключилось" after a failed
// attempt, else "Vesk — связь выключена".
QString toolTip(ConnectionModel::PhaseKind phase);

struct Look {
    bool dimmed = false;
    bool darkInk = false;  // for a light tray
    bool operator==(const Look&) const = default;
};

// The two tones of a look: the ink of the lines and the halo around them.
struct Tones {
    QColor ink;
    QColor halo;
};
Tones tones(Look look);

// The glyph as drawn at `scale`: the letters stroked 5.2 units wide with
// round caps and joins, the dots 5.8 units across with their centres 4.3
// units below the top of the box; with a halo (not transparent) each line
// and dot is ringed haloWidth points wide, inside the same frame.
QImage draw(double w, double scale, const QColor& ink, const QColor& halo = Qt::transparent);

// The square sizes of the pixels the tray picture also comes in: the slots
// trays give an item (16, 22 and 24 pixels) on ordinary and on dense
// screens.
inline constexpr int traySides[] = {16, 22, 24, 32, 44, 48};
// The smallest square in which the four letters still read: below it their
// bowls close up into a grey lozenge, so the tray gets the mark instead.
inline constexpr int lettersFromSide = 32;

// The mark that stands in for the letters where they cannot read: the
// product's initial, a V stroked in the letters' round style, and the
// wordmark's dot at its upper right. Its geometry in pixels for a square of
// `side` with a halo `halo` pixels wide inside it.
struct Mark {
    double stroke = 0;  // the V's line width
    QPointF leftTop;    // the V's left arm starts here...
    QPointF bottom;     // ...meets the right one here...
    QPointF rightTop;   // ...which ends here
    QPointF dotCentre;
    double dotDiameter = 0;
    bool operator==(const Mark&) const = default;
};
Mark mark(int side, double halo);

// The glyph for a square tray slot `side` pixels wide: where the letters
// read, the letters across its width (less the halo), centred, no line
// thinner than 2 pixels; below that, the mark.
QImage drawSquare(int side, const QColor& ink, const QColor& halo = Qt::transparent);

// The picture of a look (the wide picture and the square ones), drawn on
// its first use only.
QIcon icon(Look look);
// How many pictures were drawn in this process (for the tests).
int drawings();

}  // namespace vesk::StatusGlyph
