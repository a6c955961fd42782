/*
 * Checks the geometry of the lettering: how its 62 by 32 design box is fitted into a rectangle,
 * the outline that results, its split into letters, its SVG text form and the wordmark's measures.
 * Most tests flatten a path into one polygon per subpath and compare points, so subpath order and
 * count matter as well as shape. The tests share no state.
 */
#include "TestSupport.h"

#include "shapes/VeskLetters.h"

#include <QRegularExpression>

using namespace quelt::design;

namespace {

// Every point of a path, as the polygons of its subpaths.
QList<QPolygonF> polygons(const QPainterPath& path) {
    return path.toSubpathPolygons();
}

}  // namespace

TEST(VeskLetters, FitCentresTheBoxAtTheLimitingScale) {
    // The scale is the smaller of width / 62 and height / 32, and spare room is halved on each
    // side. For 124 by 32 that is min(2, 1) = 1, with (124 - 62) / 2 = 31 to the left.
    EXPECT_EQ(VeskLetters::fit(QRectF(0, 0, 62, 32)), (VeskLetters::Fit{1, {0, 0}}));
    EXPECT_EQ(VeskLetters::fit(QRectF(10, 20, 62, 32)), (VeskLetters::Fit{1, {10, 20}}));
    EXPECT_EQ(VeskLetters::fit(QRectF(0, 0, 124, 32)), (VeskLetters::Fit{1, {31, 0}}));
    EXPECT_EQ(VeskLetters::fit(QRectF(0, 0, 62, 64)), (VeskLetters::Fit{1, {0, 16}}));
    EXPECT_EQ(VeskLetters::fit(QRectF(0, 0, 124, 64)), (VeskLetters::Fit{2, {0, 0}}));
}

TEST(VeskLetters, UnitRectangleGivesTheOutlineOffsetToItsOrigin) {
    const auto atOrigin = polygons(VeskLetters::path(QRectF(0, 0, 62, 32)));
    const auto moved = polygons(VeskLetters::path(QRectF(5, 7, 62, 32)));
    // An assertion, because the loop below indexes both lists by the size of the first.
    ASSERT_EQ(atOrigin.size(), moved.size());
    for (qsizetype i = 0; i < atOrigin.size(); ++i)
        EXPECT_EQ(atOrigin[i].translated(5, 7), moved[i]);
    // Every stroke is its own open subpath: V, e, s and the three of k.
    EXPECT_EQ(atOrigin.size(), 6);
    // A closed subpath would end on its first point.
    for (const QPolygonF& polygon : atOrigin) EXPECT_NE(polygon.first(), polygon.last());
    // The letters keep inside the design box.
    const QRectF bounds = VeskLetters::path(QRectF(0, 0, 62, 32)).boundingRect();
    // The bounds are those of the centre lines; the pen's width is not included.
    EXPECT_TRUE(QRectF(0, 0, 62, 32).contains(bounds)) << bounds.x() << " " << bounds.right();
}

TEST(VeskLetters, ZeroRectangleCollapsesOntoItsCentre) {
    // The zero width makes the scale 0, although the height alone would allow 1.25. All points
    // then land on the centre, with y at 10 + 40 / 2 = 30.
    const QPainterPath path = VeskLetters::path(QRectF(10, 10, 0, 40));
    for (const QPolygonF& polygon : path.toSubpathPolygons())
        for (const QPointF& point : polygon) EXPECT_EQ(point, QPointF(10, 30));
}

TEST(VeskLetters, OneLetterLinesUpWithTheWhole) {
    const QRectF rect(0, 0, 200, 80);
    QList<QPolygonF> joined;
    for (auto part : VeskLetter::allParts)
        joined += VeskLetters::path(part, rect).toSubpathPolygons();
    // Holds only if each letter is placed by fitting the whole box, not its own bounds, and if
    // allParts lists the letters in drawing order.
    EXPECT_EQ(joined, VeskLetters::path(rect).toSubpathPolygons());
    EXPECT_EQ(VeskLetter::fromRawValue(0), VeskLetter::Part::v);
    EXPECT_EQ(VeskLetter::fromRawValue(3), VeskLetter::Part::k);
    EXPECT_FALSE(VeskLetter::fromRawValue(-1).has_value());
    EXPECT_FALSE(VeskLetter::fromRawValue(4).has_value());
}

TEST(VeskLetters, SvgExportTracesThePath) {
    const QRectF rect(0, 0, 92, 47.48);
    const QString svg = VeskLetters::svgPath(rect);
    const auto subpaths = VeskLetters::path(rect).toSubpathPolygons();
    // Each piece after a move command is one subpath, so the pieces pair up with the polygons by
    // index.
    const QStringList moves = svg.split(QStringLiteral("M "), Qt::SkipEmptyParts);
    ASSERT_EQ(moves.size(), subpaths.size());
    // Signs and exponents belong to the match, so a value like 1e-05 is read as one number.
    static const QRegularExpression numbers(QStringLiteral("-?[0-9.e+-]+"));
    for (qsizetype i = 0; i < moves.size(); ++i) {
        QList<double> values;
        for (const auto& match : numbers.globalMatch(moves[i]))
            values.append(match.captured().toDouble());
        // Four values are the start and end pairs. Anything between them, such as arc parameters,
        // is not compared.
        ASSERT_GE(values.size(), 4);
        // The subpath starts and ends where the path's does (QPainterPath
        // draws arcs as Bézier curves, exact to a few thousandths).
        EXPECT_NEAR(values[0], subpaths[i].first().x(), 1e-5);
        EXPECT_NEAR(values[1], subpaths[i].first().y(), 1e-5);
        EXPECT_NEAR(values[values.size() - 2], subpaths[i].last().x(), 0.005);
        EXPECT_NEAR(values.last(), subpaths[i].last().y(), 0.005);
    }
    EXPECT_FALSE(svg.contains(QLatin1Char('Z')));
}

TEST(VeskWordmark, MeasuresForAWidth) {
    const auto lit = VeskWordmark::look(92, true);
    // The height keeps the box's proportions: 92 * 32 / 62 is about 47.484.
    EXPECT_NEAR(lit.height, 47.48, 0.005);
    EXPECT_NEAR(lit.strokeWidth, 6.83, 0.005);
    EXPECT_NEAR(lit.dotDiameter, 7.72, 0.005);
    EXPECT_EQ(lit.dotOpacity, 1.0);
    EXPECT_EQ(lit.outerGlowOpacity, 0.45);
    EXPECT_EQ(lit.letterShadowRadius, 13);  // fixed in points
    const auto unlit = VeskWordmark::look(92, false);
    EXPECT_EQ(unlit.dotOpacity, 0.12);
    EXPECT_EQ(unlit.outerGlowOpacity, 0);
    // Lighting changes opacities but not the stroke, so the letters keep their weight when it
    // switches.
    EXPECT_EQ(unlit.strokeWidth, lit.strokeWidth);
    // Comparing through rgb() rounds each channel to 8 bits and ignores alpha.
    EXPECT_EQ(VeskWordmark::sunGold.toQColor().rgb(), QColor(255, 201, 64).rgb());
    EXPECT_EQ(VeskWordmark::look(184, true).letterShadowY, 6);
}
