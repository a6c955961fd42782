/*
 * Works out which cloud sprites cross the sky at a given moment, and where. A fixed table of bands
 * is built on first use; placements walks it from far to near, drops the puffs that the mode or
 * the number of loaded sprites rules out, and scales the rest by the mode's factors. Positions
 * follow from t and the field size, so no state is carried from one frame to the next.
 */
#include "sky/CloudField.h"

#include "tokens/SkyMotion.h"

#include <algorithm>
#include <cmath>

namespace quelt::design::CloudField {

const QList<Band>& bands() {
    static const QList<Band> table = [] {
        const double far = SkyMotion::cloudFar.tile / SkyMotion::cloudFar.seconds;
        const double near = SkyMotion::cloudNear.tile / SkyMotion::cloudNear.seconds;
        return QList<Band>{
            {far,
             {{3, 0.04, 0.07, 0.24, false, 0.62, true},
              {1, 0.31, 0.30, 0.30, true, 0.56, false},
              {3, 0.52, 0.52, 0.22, true, 0.52, false},
              {0, 0.70, 0.15, 0.27, false, 0.58, true},
              {2, 0.88, 0.64, 0.23, false, 0.50, false}}},
            {(far + near) / 2,
             {{4, 0.12, 0.43, 0.40, false, 0.86, false},
              {2, 0.47, 0.09, 0.32, true, 0.84, true},
              {1, 0.79, 0.58, 0.44, false, 0.82, false}}},
            {near,
             {{0, 0.00, 0.215, 0.54, false, 0.98, true},
              {4, 0.40, 0.64, 0.62, true, 0.97, false},
              {1, 0.71, 0.36, 0.52, true, 0.96, false}}},
        };
    }();
    return table;
}

bool shows(const Puff& puff, SkyMode mode) {
    switch (mode) {
        case SkyMode::full:
            return true;
        case SkyMode::calm:
            return puff.calm;
        case SkyMode::ambient:
            // The second test adds high puffs to the calm ones: a top edge at 0.30 passes, one at
            // 0.52 needs the calm flag.
            return puff.calm || puff.y < 0.46;
    }
    return true;
}

double sizeFactor(SkyMode mode) {
    return mode == SkyMode::ambient ? 1.2 : 1.0;
}

double opacityFactor(SkyMode mode) {
    switch (mode) {
        case SkyMode::full:
            return 0.92;
        case SkyMode::calm:
            return 0.8;
        case SkyMode::ambient:
            return 0.9;
    }
    return 0.92;
}

QList<Placement> placements(SkyMode mode, QSizeF field, double t, int sprites) {
    QList<Placement> out;
    const double W = field.width();
    const double H = field.height();
    // Written as a negation so that a NaN size is rejected along with zero and negative ones.
    if (!(W > 0 && H > 0) || !std::isfinite(t)) return out;
    // After the shift below, x runs from -0.75 W to 1.75 W. The widest puff is at most 0.62 × 1.2
    // = 0.744 W, so it wraps while out of view. Keep both numbers in step with the table's sizes.
    const double span = 2.5 * W;
    const auto& all = bands();
    for (int b = 0; b < all.size(); ++b) {
        const Band& band = all[b];
        for (int p = 0; p < band.puffs.size(); ++p) {
            const Puff& puff = band.puffs[p];
            if (!shows(puff, mode) || puff.sprite < 0 || puff.sprite >= sprites) continue;
            const double w = puff.size * std::min(1100.0, W) * sizeFactor(mode);
            double x = std::fmod(puff.x * span + band.speed * t, span);
            // fmod keeps the sign of its first argument, so a negative t needs this step back into
            // 0...span.
            if (x < 0) x += span;
            x -= 0.75 * W;
            if (!(x < W && x + w > 0)) continue;
            out.append({b, p, puff.sprite, QRectF(x, puff.y * H, w, 0.56 * w), puff.flipped,
                        puff.opacity * opacityFactor(mode)});
        }
    }
    return out;
}

}  // namespace quelt::design::CloudField
