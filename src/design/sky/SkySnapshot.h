// A still picture of one sky state: its gradient, the star picture when the
// state has stars, the warm glow for the dawn and three cloud sprites when it
// has clouds. Painted off the GUI thread at the full pixel size asked for.
#pragma once

#include "tokens/SkyGradient.h"
#include "tokens/SkyState.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QSizeF>

#include <optional>

namespace quelt::design::SkySnapshot {

// Light for day and overcast, dark for the others.
SkyTheme theme(SkyState state);
// The three gradient colours of a state, top first.
QList<SkyColor> colors(SkyState state);

// Where the three sprites go: index, left and top edges and width as
// fractions of the picture, and opacity before the cloud strength.
struct Spot {
    int sprite;
    double x;
    double y;
    double width;
    double alpha;
};
inline constexpr Spot spots[] = {
    {3, -0.08, -0.1, 0.62, 0.55}, {0, 0.55, -0.16, 0.7, 0.62}, {4, 0.2, 0.7, 0.95, 0.34}};

// The picture's pixel size: R(scale × width) by R(scale × height); absent
// when either is not positive, not finite or over 16384.
std::optional<QSize> pixelSize(QSizeF points, double scale);

// Paints a snapshot from its parts (a null star picture draws no stars; fewer
// than five sprites draw no clouds). Null when the size gives no picture.
QImage paint(const SkyGradient& gradient, const QImage& stars, const QList<QImage>& clouds,
             bool glow, QSizeF points, double scale);

// The snapshot of a state; finishes with a null image when there is none.
QFuture<QImage> image(SkyState state, QSizeF points, double scale);

}  // namespace quelt::design::SkySnapshot
