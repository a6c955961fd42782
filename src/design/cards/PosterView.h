// A title's poster in a rounded frame: the picture (with its own composition
// for landscape pictures), the loading skeleton, or a lettered placeholder.
#pragma once

#include <QString>

namespace quelt::design::PosterView {

// The placeholder's letter: the title's first character that is a letter or a
// number, upper-cased (which may give more than one character: "ß" gives
// "SS"); "•" when there is none.
QString initial(const QString& title);

// The placeholder letter's size for a poster `width` wide.
double letterSize(double width);
inline constexpr double letterMinimumSize = 14;
inline constexpr double letterOpacity = 0.55;
inline constexpr double letterShrink = 0.5;  // it may shrink to half to fit
inline constexpr double kindOpacity = 0.35;

// Landscape pictures: a blurred, enlarged and more saturated copy behind a
// veil, and the picture fitted to the width over it with a shadow.
double backdropBlur(double width);
inline constexpr double backdropScale = 1.25;
inline constexpr double backdropSaturation = 1.1;
inline constexpr double veilOpacity = 0.12;
double shadowRadius(double width);
inline constexpr double shadowOpacity = 0.35;
inline constexpr double shadowY = 1;

// The loaded picture fades in and out over this long when the owner animates
// the change of phase.
inline constexpr double fadeSeconds = 0.35;

// One device pixel: the border's width on a display of `scale`.
double hairline(double scale);

}  // namespace quelt::design::PosterView
