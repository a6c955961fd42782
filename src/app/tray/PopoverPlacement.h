// Where the connection popover goes on the screen, in global coordinates:
// under the tray item (above it when the tray is at the bottom of the
// screen), at the cursor when the tray does not say where its item is, or
// beside a rectangle (the cinema page's connection button). The result is
// always kept inside the screen's available area.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace vesk::PopoverPlacement {

// The space between the anchor and the popover.
inline constexpr int gap = 4;

// Centred on the item horizontally; below it when the item lies in the upper
// half of the screen, otherwise above it.
QRect underItem(QSize popover, QRect item, QRect screen);
// As under an item one point large at the cursor.
QRect atCursor(QSize popover, QPoint cursor, QRect screen);
// To the right of the rectangle, vertically centred on it; to its left when
// the right side has no room and the left side has.
QRect beside(QSize popover, QRect anchor, QRect screen);
// Moved (never resized) into the screen; a popover taller or wider than the
// screen keeps its top-left corner on the screen.
QRect clamped(QRect popover, QRect screen);

}  // namespace vesk::PopoverPlacement
