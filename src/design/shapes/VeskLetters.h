// The product's lettering: the letters of "Vesk" as open strokes (straight
// segments and circular arcs) in a 62 x 32 design box, fitted into any
// rectangle; one letter alone; and the wordmark's measures and gold dots.
#pragma once

#include "tokens/SkyColor.h"
#include "tokens/SkyRawValue.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <variant>

namespace quelt::design {

namespace VeskLetter {

enum class Part { v, e, s, k };
inline constexpr std::array<Part, 4> allParts{Part::v, Part::e, Part::s, Part::k};
inline int rawValue(Part part) {
    return int(part);
}
inline std::optional<Part> fromRawValue(int value) {
    if (value < 0 || value >= int(allParts.size())) return std::nullopt;
    return allParts[std::size_t(value)];
}

}  // namespace VeskLetter

namespace VeskLetters {

inline constexpr double boxWidth = 62;
inline constexpr double boxHeight = 32;

struct Line {
    QPointF to;
};
struct Arc {
    QPointF centre;
    double radius;
    double startDegrees;  // clockwise on screen from 3 o'clock
    double sweepDegrees;  // positive: clockwise on screen
};
using Segment = std::variant<Line, Arc>;
struct Stroke {
    QPointF start;  // where a stroke starting with a line begins
    QList<Segment> segments;
};

// The outline in design units, per letter, in reading order.
const QList<Stroke>& strokes(VeskLetter::Part part);
// The gold dots' centres in design units.
const QList<QPointF>& dots();

struct Fit {
    double scale = 0;
    QPointF origin;  // where the box's top-left corner lands
    bool operator==(const Fit&) const = default;
};
// The box scaled by the smaller ratio and centred in `rect`.
Fit fit(const QRectF& rect);

// The lettering fitted into `rect`: every stroke a new subpath, none closed.
QPainterPath path(const QRectF& rect);
QPainterPath path(VeskLetter::Part part, const QRectF& rect);
// The same as SVG path data ("M", "L", "A" commands).
QString svgPath(const QRectF& rect);
QString svgPath(VeskLetter::Part part, const QRectF& rect);

}  // namespace VeskLetters

namespace VeskWordmark {

// The wordmark's gold: sRGB 255, 201, 64.
inline constexpr SkyColor sunGold{1.0, 201.0 / 255.0, 64.0 / 255.0, 1};

struct Look {
    double width = 0;
    double height = 0;       // width x 32 / 62
    double strokeWidth = 0;  // 4.6 u
    double dotDiameter = 0;  // 5.2 u
    QList<QPointF> dotCentres;
    double dotOpacity = 1;  // 0.12 when not lit
    double innerGlowOpacity = 0.9;
    double innerGlowRadius = 3;
    double outerGlowOpacity = 0.45;  // 0 when not lit
    double outerGlowRadius = 9;
    SkyColor letterShadow{4 / 255.0, 16 / 255.0, 52 / 255.0, 0.5};
    double letterShadowRadius = 13;
    double letterShadowY = 6;
    bool operator==(const Look&) const = default;
};
Look look(double width, bool lit);

}  // namespace VeskWordmark

}  // namespace quelt::design
