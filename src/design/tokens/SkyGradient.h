// A sky gradient: colours top first at their stop locations, with the amount of
// cloud and whether stars show.
#pragma once

#include "tokens/SkyColor.h"

#include <QGradientStops>
#include <QList>
#include <QPointF>

namespace quelt::design {

struct SkyGradient {
    QList<SkyColor> colors;
    QList<double> stops;
    double clouds = 0;
    bool stars = false;

    bool operator==(const SkyGradient&) const = default;

    // A vertical gradient from the top centre (0.5, 0) to the bottom centre
    // (0.5, 1) in unit points; colours and stops are paired while both last.
    struct Linear {
        QGradientStops stops;
        QPointF start{0.5, 0};
        QPointF end{0.5, 1};
    };
    Linear linearGradient() const;
};

}  // namespace quelt::design
