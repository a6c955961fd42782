/*
 * Keeps symbol drawings as SVG path text in a 24 x 24 box and rescales them on request. The other
 * functions look names up in one shared table, so has(), isFilled() and path() agree on what
 * exists. path() splits a drawing at its spaces, maps each number by its place in the current
 * command and joins the result again. The stroke width is worked out apart from the path, so a
 * caller combines the two.
 */
#include "controls/SkySymbols.h"

#include "shapes/SkyShapes.h"

#include <QMap>

namespace quelt::design::SkySymbols {

namespace {

// Drawings in a 24 x 24 box. Commands: M, L, A (rx ry rot large sweep x y), Z.
const QMap<QString, QString>& drawings() {
    // Built on the first call and then shared. An entry must keep its tokens apart with spaces and
    // use absolute commands, since path() reads a letter only when it stands alone. Full circles
    // end at 11.99 instead of 12, because an SVG arc whose ends coincide is not drawn. Very short
    // lines, such as 17.4 to 17.5, become dots through the round caps.
    static const QMap<QString, QString> map{
        // A ring open at the top with a bar through the gap.
        {QStringLiteral("power"),
         QStringLiteral("M 12 2.5 L 12 11.5 M 7.05 5.1 A 8.6 8.6 0 1 0 16.95 5.1")},
        {QStringLiteral("xmark"), QStringLiteral("M 6 6 L 18 18 M 18 6 L 6 18")},
        {QStringLiteral("checkmark"), QStringLiteral("M 4.5 12.5 L 9.5 17.5 L 19.5 6.5")},
        {QStringLiteral("plus"), QStringLiteral("M 12 4.5 L 12 19.5 M 4.5 12 L 19.5 12")},
        {QStringLiteral("chevron.right"), QStringLiteral("M 9 5 L 16 12 L 9 19")},
        {QStringLiteral("exclamationmark.triangle"),
         QStringLiteral("M 12 3 L 22 20.5 L 2 20.5 Z M 12 9.5 L 12 14 M 12 17.4 L 12 17.5")},
        {QStringLiteral("info.circle"),
         QStringLiteral("M 12 2.5 A 9.5 9.5 0 1 1 11.99 2.5 Z M 12 11 L 12 17 M 12 7.4 L 12 7.5")},
        {QStringLiteral("bell"),
         QStringLiteral(
             "M 6 17 L 6 11 A 6 6 0 0 1 18 11 L 18 17 L 20 19 L 4 19 Z M 10 21.5 L 14 21.5")},
        {QStringLiteral("bell.fill"),
         QStringLiteral(
             "M 6 17 L 6 11 A 6 6 0 0 1 18 11 L 18 17 L 20 19 L 4 19 Z M 10 21.5 L 14 21.5")},
        // The bell struck through: the reminder is off.
        {QStringLiteral("bell.slash"),
         QStringLiteral("M 6 17 L 6 11 A 6 6 0 0 1 18 11 L 18 17 L 20 19 L 4 19 Z M 10 21.5 L 14 "
                        "21.5 M 3.5 3.5 L 20.5 20.5")},
        {QStringLiteral("bookmark"), QStringLiteral("M 6 3 L 18 3 L 18 21 L 12 16.5 L 6 21 Z")},
        {QStringLiteral("bookmark.fill"),
         QStringLiteral("M 6 3 L 18 3 L 18 21 L 12 16.5 L 6 21 Z")},
        // Title kinds.
        {QStringLiteral("sparkles"),
         QStringLiteral(
             "M 10 3 L 11.8 8.2 L 17 10 L 11.8 11.8 L 10 17 L 8.2 11.8 L 3 10 L 8.2 8.2 Z "
             "M 18 14 L 18.9 16.1 L 21 17 L 18.9 17.9 L 18 20 L 17.1 17.9 L 15 17 L 17.1 16.1 Z")},
        {QStringLiteral("tv"), QStringLiteral("M 3 5 L 21 5 L 21 17 L 3 17 Z M 8 20.5 L 16 20.5")},
        {QStringLiteral("film"),
         QStringLiteral(
             "M 4 3 L 20 3 L 20 21 L 4 21 Z M 8 3 L 8 21 M 16 3 L 16 21 M 4 8 L 8 8 M 4 12 L 8 12 "
             "M 4 16 L 8 16 M 16 8 L 20 8 M 16 12 L 20 12 M 16 16 L 20 16")},
        {QStringLiteral("circle.grid.2x2"),
         QStringLiteral(
             "M 7 4 A 3 3 0 1 1 6.99 4 Z M 17 4 A 3 3 0 1 1 16.99 4 Z M 7 14 A 3 3 0 1 1 6.99 14 Z "
             "M 17 14 A 3 3 0 1 1 16.99 14 Z")},
        {QStringLiteral("arrow.clockwise"),
         QStringLiteral("M 19.5 12 A 7.5 7.5 0 1 1 16.5 6 M 16.5 2.5 L 16.5 6 L 13 6")},
        {QStringLiteral("gamecontroller"),
         QStringLiteral("M 7 8 L 17 8 A 4.5 4.5 0 0 1 21 14.5 L 20 17 A 2 2 0 0 1 16.5 17.5 L 15 "
                        "15.5 L 9 15.5 "
                        "L 7.5 17.5 A 2 2 0 0 1 4 17 L 3 14.5 A 4.5 4.5 0 0 1 7 8 Z M 8 10.5 L 8 "
                        "13.5 M 6.5 12 L 9.5 12")},
    };
    return map;
}

}  // namespace

// QMap keeps its keys sorted, so the names come in string order, not in the order of the table.
QStringList names() {
    return drawings().keys();
}

bool has(const QString& name) {
    return drawings().contains(name);
}

// The suffix alone is not enough: an unknown name ending in ".fill" gives false. "bell" and
// "bell.fill" share one path, so this answer is what tells them apart.
bool isFilled(const QString& name) {
    return name.endsWith(QLatin1String(".fill")) && has(name);
}

// At size 48 and x = 10, y = 0 the scale is 2, so "M 12 2.5" maps to the point (34, 5).
QString path(const QString& name, double size, double x, double y) {
    const auto found = drawings().constFind(name);
    if (found == drawings().constEnd()) return {};
    const double scale = size / 24.0;
    // Scale every number by its role: points are moved into the box, arc radii
    // scaled, arc flags and rotation kept.
    const QStringList tokens = found->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList out;
    QChar command;
    int index = 0;  // position inside the current command's arguments
    for (const QString& token : tokens) {
        // The letter test matters because a one-digit number such as "6" is also a single
        // character.
        if (token.size() == 1 && token[0].isLetter()) {
            command = token[0];
            // Counting restarts with each command, so the first number after a letter is an x or,
            // for an arc, a radius.
            index = 0;
            out << token;
            continue;
        }
        const double value = token.toDouble();
        double mapped = value;
        if (command == QLatin1Char('A')) {
            // An arc takes seven numbers: two radii, rotation, two flags, then the end point. For
            // "8.6 8.6 0 1 0 16.95 5.1" at scale 2 the radii become 17.2, the 0 1 0 stays, and the
            // end point is scaled and moved. The modulo allows several arcs after one A.
            const int slot = index % 7;
            if (slot == 0 || slot == 1)
                mapped = value * scale;
            else if (slot == 5)
                mapped = x + value * scale;
            else if (slot == 6)
                mapped = y + value * scale;
        } else {
            // Outside arcs the numbers alternate x and y. A command with a single coordinate, such
            // as H or V, would break this pairing.
            mapped = (index % 2 == 0) ? x + value * scale : y + value * scale;
        }
        ++index;
        out << SkyShapes::svgNumber(mapped);
    }
    return out.join(QLatin1Char(' '));
}

// At 24 points, weight 400 gives 2 and weight 700 gives 2 x 1.3 = 2.6.
double strokeWidth(double size, int weight) {
    // Regular (400) draws at size / 12; each weight step of 100 adds a tenth.
    const double factor = 1.0 + (weight - 400) / 100.0 * 0.1;
    // Weights from 100 to 900 give factors of 0.7 to 1.5; the floor of 0.4 takes over only below
    // -200 and keeps the width from reaching zero.
    return size / 12.0 * (factor > 0.4 ? factor : 0.4);
}

}  // namespace quelt::design::SkySymbols
