// Our own line drawings for the symbols the design's views name by the
// platform's symbol names ("power", "xmark", ...). Each is a set of open and
// closed strokes in a 24 x 24 box, drawn with round caps and joins.
#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

namespace quelt::design::SkySymbols {

// The names with a drawing.
QStringList names();
bool has(const QString& name);
// A ".fill" symbol is filled as well as stroked.
bool isFilled(const QString& name);
// SVG path data of the symbol fitted into a `size` x `size` box at (x, y);
// empty for an unknown name.
QString path(const QString& name, double size, double x = 0, double y = 0);
// The stroke width of a symbol drawn at `size` points with a font weight
// (100 to 900): about a twelfth of the size at regular weight.
double strokeWidth(double size, int weight);

}  // namespace quelt::design::SkySymbols
