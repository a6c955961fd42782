// The tray item's picture and how it shows the connection: the product's
// mark (its initial, a V in the letters' round style, with the wordmark's
// dot), drawn once per look (normal or dimmed, light or dark ink) and kept
// for the life of the process; the phase shows only as the dimmed look and
// the tooltip.
//
// Every picture the tray is given is the mark, square, in each size trays
// draw items at: hosts choose among the pictures by rules of their own
// (swaybar the nearest size, waybar the largest, scaled to its slot
// whatever its shape), and the four letters in a slot of 16 to 24 points
// close up into a grey smudge, at 1× as at 2×.
//
// A tray does not say what colour its bar is, and the program's palette is
// no guide (Qt's light default on sway and GNOME, whose bars are dark), so
// the mark is two-toned: ink with a halo of the opposite tone around every
// line, each tone standing out at least 3:1 from the bars it is meant for.
// Light ink with a dark halo shows on a black bar by its ink and on a light
// one by its halo; the guess of a light tray only swaps the tones.
#pragma once

#include "connection/ConnectionModel.h"

#include <QIcon>
#include <QImage>
#include <QPointF>
#include <QString>

namespace vesk::StatusGlyph {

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

// The square sizes in pixels of the pictures the tray is given: the slots
// trays give an item (16, 22 and 24 points) on ordinary and on dense
// screens. The largest is the mark too, for the hosts that take it
// whatever their slot.
inline constexpr int traySides[] = {16, 22, 24, 32, 44, 48};

// The halo around the lines in a square of `side` pixels: a pixel in 16 of
// the side, whole pixels, never under one (one at 1×, two and three at 2×).
double haloOf(int side);

// The mark's geometry in pixels for a square of `side` with a halo `halo`
// pixels wide inside it.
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

// The mark in a square `side` pixels wide, across its whole width and
// height; with a halo (not transparent) each line and the dot are ringed
// haloOf(side) pixels wide inside the square.
QImage drawSquare(int side, const QColor& ink, const QColor& halo = Qt::transparent);

// The picture of a look (one square of each tray side), drawn on its first
// use only.
QIcon icon(Look look);
// How many looks were drawn in this process (for the tests).
int drawings();

}  // namespace vesk::StatusGlyph
