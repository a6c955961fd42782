// The tray item's picture and how it shows the connection: the product's
// letters with their two dots, drawn once per look (normal or dimmed, light
// or dark ink) and kept for the life of the process; the phase shows only as
// the dimmed look and the tooltip.
#pragma once

#include "connection/ConnectionModel.h"

#include <QIcon>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace vesk::StatusGlyph {

// The glyph's width in points; the letters' design box is 62 by 32 units.
inline constexpr double width = 26;
inline constexpr double designWidth = 62;
inline constexpr double designHeight = 32;
// Drawn at twice the size for sharp pictures on dense screens.
inline constexpr double renderScale = 2;
// The dimmed look's opacity of the ink.
inline constexpr double dimmedOpacity = 0.5;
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

// The glyph as drawn at `scale`: the letters stroked 5.2 units wide with
// round caps and joins, the dots 5.8 units across with their centres 4.3
// units below the top of the box.
QImage draw(double w, double scale, const QColor& ink);

// The square sizes of the pixels the tray picture also comes in.
inline constexpr int traySides[] = {16, 22, 24, 32};
// The glyph for a square tray slot `side` pixels wide: the letters across
// its width, centred, no line thinner than 2 pixels.
QImage drawSquare(int side, const QColor& ink);

// The picture of a look (the wide picture and the square ones), drawn on
// its first use only.
QIcon icon(Look look);
// How many pictures were drawn in this process (for the tests).
int drawings();

}  // namespace vesk::StatusGlyph
