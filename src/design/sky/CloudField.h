// The cloud layer: eleven sprites in three bands (far, middle, near) that
// drift right at three speeds and wrap around, warmed towards their dawn
// twins and greyed for an overcast sky.
#pragma once

#include "sky/SkyMode.h"

#include <QList>
#include <QRectF>

namespace quelt::design::CloudField {

struct Puff {
    int sprite;
    double x;     // phase along the band's wrap span, 0...1
    double y;     // top edge, a fraction of the height
    double size;  // width, a fraction of min(1100, width)
    bool flipped;
    double opacity;
    bool calm;  // kept in the calm mode
};

struct Band {
    double speed;  // points per second
    QList<Puff> puffs;
};

// Far, middle, near (later bands in front).
const QList<Band>& bands();

// One visible cloud of a frame.
struct Placement {
    int band;
    int puff;
    int sprite;
    QRectF rect;  // the sprite stretched to this rectangle
    bool flipped;
    double opacity;  // the puff's opacity times the mode's factor

    bool operator==(const Placement&) const = default;
};

// Whether the mode draws a puff.
bool shows(const Puff& puff, SkyMode mode);
// Size factor (1.2 in ambient) and opacity factor (0.92 full, 0.8 calm,
// 0.9 ambient) of a mode.
double sizeFactor(SkyMode mode);
double opacityFactor(SkyMode mode);

// The clouds that cross a field of the given size at sky time t, in drawing
// order; `sprites` is how many sprites are loaded (puffs naming another are
// left out). Nothing for an empty field.
QList<Placement> placements(SkyMode mode, QSizeF field, double t, int sprites = 5);

}  // namespace quelt::design::CloudField
