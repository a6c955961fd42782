// A window's frame kept between runs in the user defaults, and the first
// frame of a window that has none: the wanted size cut to the screen's
// available area (a window larger than its screen cannot be moved or
// closed), centred there. Shared by the booster and the cinema windows.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QSettings;
class QWindow;

namespace vesk::WindowFrame {

// The stored text "x y width height".
QString text(const QRect& frame);
// The frame of such a text; none when it is not four whole numbers with a
// positive size.
std::optional<QRect> fromText(const QString& text);

// The minimum size for a screen: `wanted` cut to the available area.
QSize minimumFor(QSize wanted, const QRect& available);
// A window's first frame: `wanted` cut to the available area, centred in it.
QRect first(QSize wanted, const QRect& available);
// A kept frame on today's screens (their available areas): none when it
// lies on no screen; otherwise its size grown to `minimum` and cut to the
// screen it lies on most, moved inside that screen.
std::optional<QRect> restored(const QRect& kept, QSize minimum, const QList<QRect>& screens);

// The available areas of the desktop's screens, the primary first.
QList<QRect> screens();

// Gives `window` its kept frame under `key`, or a first frame of `wanted`
// on the primary screen; its minimum size is `minimum` cut to that screen.
void restore(QWindow& window, QSettings* defaults, const char* key, QSize wanted, QSize minimum);
// Keeps the window's frame under `key` (a visible, normal window only).
void save(const QWindow& window, QSettings* defaults, const char* key);

}  // namespace vesk::WindowFrame
