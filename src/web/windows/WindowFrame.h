// A window's frame kept between runs in the user defaults, and the first
// frame of a window that has none: the wanted size cut to the screen's
// available area (a window larger than its screen cannot be moved or
// closed), centred there. Shared by the booster and the cinema windows.
//
// The sizes and places here are the window's content, as QWindow sets
// them; the desktop's title bar and borders (`margins`) come around it and
// must fit on the screen as well. A compositor that draws no panels of its
// own into the screen's available area (Wayland's) reports the whole output,
// so a content area as tall as the screen would push its title bar off it.
#pragma once

#include <QList>
#include <QMargins>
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

// The title bar and borders taken for a window the desktop has not framed
// yet (before its first showing): a title bar as tall as the common
// desktops' (GNOME's and Plasma's, Qt's own on Wayland) and thin borders.
inline constexpr QMargins estimatedMargins{4, 38, 4, 4};

// The minimum size for a screen: `wanted` cut to the available area less
// the frame's margins.
QSize minimumFor(QSize wanted, const QRect& available, const QMargins& margins = {});
// A window's first frame: `wanted` cut to the available area less the
// margins, centred there with its margins.
QRect first(QSize wanted, const QRect& available, const QMargins& margins = {});
// A kept frame on today's screens (their available areas): none when it
// lies on no screen; otherwise its size grown to `minimum` and cut to the
// screen it lies on most, moved inside that screen, margins and all.
std::optional<QRect> restored(const QRect& kept, QSize minimum, const QList<QRect>& screens,
                              const QMargins& margins = {});
// A shown window's frame once the desktop has framed it: cut and moved so
// that it and its margins lie inside `available`; as it was when they do.
QRect fitted(const QRect& frame, const QRect& available, const QMargins& margins);

// The available areas of the desktop's screens, the primary first.
QList<QRect> screens();

// Gives `window` its kept frame under `key`, or a first frame of `wanted`
// on the primary screen; its minimum size is `minimum` cut to that screen.
// The window's own margins count where the desktop has told them, the
// estimated ones before; once shown, a frame whose real margins reach off
// its screen is fitted again.
void restore(QWindow& window, QSettings* defaults, const char* key, QSize wanted, QSize minimum);
// Keeps the window's frame under `key` (a visible, normal window only).
void save(const QWindow& window, QSettings* defaults, const char* key);

}  // namespace vesk::WindowFrame
