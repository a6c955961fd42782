// Where the connection popover goes on the screen, in global coordinates:
// under the tray item (above it when the tray is at the bottom of the
// screen), at the cursor when the tray does not say where its item is,
// beside a rectangle (the cinema page's connection button), or as a normal
// window when there is no tray; or, where a Wayland compositor places it, on
// the screen's top layer against the edge or corner nearest the click. The
// result always lies inside the screen's available area, and is never taller
// than the room it has there: the panel is as tall as its content up to
// that, and scrolls beyond.
#pragma once

#include "systray/LayerSurface.h"

#include <qnamespace.h>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace vesk::PopoverPlacement {

// The space between the anchor and the popover.
inline constexpr int gap = 4;

// Centred on the item horizontally; below it when the item lies in the upper
// half of the screen, otherwise above it. Its height is cut to the room
// between the item and the far edge of the screen, so that it never covers
// the item's own edge (where the tray is).
QRect underItem(QSize popover, QRect item, QRect screen);
// As under an item one point large at the cursor.
QRect atCursor(QSize popover, QPoint cursor, QRect screen);
// To the right of the rectangle, vertically centred on it; to its left when
// the right side has no room and the left side has.
QRect beside(QSize popover, QRect anchor, QRect screen);
// A normal window with the given frame around it: centred on the screen
// when it has no place yet, else at `position`; the frame too stays on the
// screen.
QRect asWindow(QSize popover, std::optional<QPoint> position, QRect screen, QMargins frame);
// Where a popover on the screen's layer goes (the compositor puts it against
// the edges named, at the margins from them): against the screen's edge
// nearest the click (the top or bottom one when it is as near as a side),
// and along that edge centred on the click as far as the screen allows;
// where that reaches the screen's end it is anchored to the corner. Its
// height (its width against a side) is cut to the screen's.
platform::LayerSurface::Placement onLayer(QSize popover, QPoint click, QRect screen);
// Moved into the screen, its height cut to the screen's; a popover wider
// than the screen keeps its left edge on the screen.
QRect clamped(QRect popover, QRect screen);

}  // namespace vesk::PopoverPlacement
