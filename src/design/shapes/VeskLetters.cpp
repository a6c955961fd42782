/*
 * Keeps the letters as strokes in design units and turns them into a QPainterPath or SVG text.
 * Both outputs take the same route: fit finds the scale and origin for a rectangle, strokes
 * supplies the segments, and place maps each point. The dots are in neither path;
 * VeskWordmark::look scales them separately, along with the stroke width and opacities.
 */
#include "shapes/VeskLetters.h"

#include "shapes/SkyShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quelt::design {

namespace VeskLetters {

namespace {

constexpr double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

QPointF onCircle(QPointF centre, double radius, double degrees) {
    return centre +
           QPointF(radius * std::cos(radians(degrees)), radius * std::sin(radians(degrees)));
}

QPointF place(const Fit& f, QPointF p) {
    return f.origin + p * f.scale;
}

// Where a stroke begins: its start point, or the start of its first arc.
QPointF beginning(const Stroke& stroke) {
    // A leading arc defines its own start, so stroke.start is ignored then; the letter s leaves it
    // empty.
    if (!stroke.segments.isEmpty())
        if (const auto* arc = std::get_if<Arc>(&stroke.segments.front()))
            return onCircle(arc->centre, arc->radius, arc->startDegrees);
    return stroke.start;
}

// arcTo first draws a line from the current point to the arc's start, so consecutive segments must
// meet. In the s, the first arc ends at -25 - 245 = -270 degrees, the point (40.5, 17.5), where
// the second begins at -90.
void addStrokes(QPainterPath& path, const QList<Stroke>& strokes, const Fit& f) {
    for (const Stroke& stroke : strokes) {
        path.moveTo(place(f, beginning(stroke)));
        for (const Segment& segment : stroke.segments) {
            if (const auto* line = std::get_if<Line>(&segment)) {
                path.lineTo(place(f, line->to));
            } else {
                const Arc& arc = std::get<Arc>(segment);
                const QPointF c = place(f, arc.centre);
                const double r = arc.radius * f.scale;
                // QPainterPath angles run counter-clockwise on screen.
                path.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -arc.startDegrees,
                           -arc.sweepDegrees);
            }
        }
    }
}

void addSvg(QString& out, const QList<Stroke>& strokes, const Fit& f) {
    const auto p = [&](QPointF point) {
        const QPointF placed = place(f, point);
        return SkyShapes::svgPoint(placed.x(), placed.y());
    };
    for (const Stroke& stroke : strokes) {
        // The text is shared between letters, so this also separates one letter from the next.
        if (!out.isEmpty()) out += QLatin1Char(' ');
        out += QStringLiteral("M ") + p(beginning(stroke));
        for (const Segment& segment : stroke.segments) {
            if (const auto* line = std::get_if<Line>(&segment)) {
                out += QStringLiteral(" L ") + p(line->to);
            } else {
                const Arc& arc = std::get<Arc>(segment);
                const double r = arc.radius * f.scale;
                const bool large = std::abs(arc.sweepDegrees) > 180;
                const bool clockwise = arc.sweepDegrees > 0;
                // An SVG arc names only its end, so the current point must already be its start.
                // For the e, a sweep of -315 gives large 1 and clockwise 0, ending near (29.6,
                // 22.1) in design units. A full turn would end where it starts, which SVG does not
                // draw.
                out += QStringLiteral(" A ") + SkyShapes::svgPoint(r, r) + QStringLiteral(" 0 ") +
                       QLatin1Char(large ? '1' : '0') + QLatin1Char(' ') +
                       QLatin1Char(clockwise ? '1' : '0') + QLatin1Char(' ') +
                       p(onCircle(arc.centre, arc.radius, arc.startDegrees + arc.sweepDegrees));
            }
        }
    }
}

}  // namespace

const QList<Stroke>& strokes(VeskLetter::Part part) {
    // Letterforms drawn for a 4.6-unit round stroke, baseline at y = 25.
    static const QList<Stroke> v{{{4, 7}, {Line{{10.5, 25}}, Line{{17, 7}}}}};
    static const QList<Stroke> e{
        {{18.5, 17.5}, {Line{{31.5, 17.5}}, Arc{{25, 17.5}, 6.5, 0, -315}}}};
    static const QList<Stroke> s{
        {{}, {Arc{{40.5, 14}, 3.5, -25, -245}, Arc{{40.5, 21}, 3.5, -90, 245}}}};
    static const QList<Stroke> k{{{49.5, 4.5}, {Line{{49.5, 25}}}},
                                 {{57.5, 10.5}, {Line{{50.5, 18.5}}}},
                                 {{53, 15.5}, {Line{{58, 25}}}}};
    switch (part) {
        case VeskLetter::Part::v:
            return v;
        case VeskLetter::Part::e:
            return e;
        case VeskLetter::Part::s:
            return s;
        case VeskLetter::Part::k:
            return k;
    }
    // Reached only by a value outside the enum.
    return v;
}

const QList<QPointF>& dots() {
    static const QList<QPointF> centres{{58.5, 4.5}};
    return centres;
}

Fit fit(const QRectF& rect) {
    // The factor 0.03125 is 1 / 32, and 31 and 16 below are half the box, so they must change
    // together with boxWidth and boxHeight. A 124 x 100 rectangle at the origin allows 2 and
    // 3.125; the scale is 2 and the box lands at (0, 18). A negative size gives scale 0.
    const double s = std::max(0.0, std::min(rect.width() / boxWidth, rect.height() * 0.03125));
    return {s, QPointF(rect.center().x() - 31 * s, rect.center().y() - 16 * s)};
}

QPainterPath path(const QRectF& rect) {
    QPainterPath out;
    const Fit f = fit(rect);
    for (VeskLetter::Part part : VeskLetter::allParts) addStrokes(out, strokes(part), f);
    return out;
}

QPainterPath path(VeskLetter::Part part, const QRectF& rect) {
    QPainterPath out;
    // The fit is that of the whole box, so a single letter keeps its place and size within the
    // word rather than being centred alone.
    addStrokes(out, strokes(part), fit(rect));
    return out;
}

QString svgPath(const QRectF& rect) {
    QString out;
    const Fit f = fit(rect);
    for (VeskLetter::Part part : VeskLetter::allParts) addSvg(out, strokes(part), f);
    return out;
}

QString svgPath(VeskLetter::Part part, const QRectF& rect) {
    QString out;
    addSvg(out, strokes(part), fit(rect));
    return out;
}

}  // namespace VeskLetters

namespace VeskWordmark {

Look look(double width, bool lit) {
    // One design unit in output units. Width 124 gives u = 2, height 64, strokes of 9.2, and a dot
    // of diameter 10.4 centred at (117, 9).
    const double u = width / VeskLetters::boxWidth;
    Look result;
    result.width = width;
    result.height = width * VeskLetters::boxHeight / VeskLetters::boxWidth;
    result.strokeWidth = 4.6 * u;
    result.dotDiameter = 5.2 * u;
    // Centres are measured from the wordmark's top-left corner, with no centring offset as in fit.
    for (const QPointF& dot : VeskLetters::dots()) result.dotCentres.append(dot * u);
    result.dotOpacity = lit ? 1.0 : 0.12;
    // Only the dots' opacity and the outer glow depend on lit; the inner glow keeps its default
    // opacity.
    result.outerGlowOpacity = lit ? 0.45 : 0;
    return result;
}

}  // namespace VeskWordmark

}  // namespace quelt::design
