// A card of rows: the paper card pads any content on the glass surface (not
// raised), and each paper row is a title and a value with a hairline above
// every row but the first. Fixed ink colours in every appearance.
#pragma once

#include "tokens/DynamicTypeSize.h"

namespace quelt::design::PaperCard {

inline constexpr double cornerRadius = 22;

// The hairline above a row: one device pixel high on a display of `scale`;
// none on the first row.
double hairline(bool isFirst, double scale);

// At the accessibility sizes the row is a column (title over value, half the
// spacing apart) without the spacer; else one line with the value pushed to
// the trailing edge.
bool isColumn(DynamicTypeSize size);
// The least gap between title and value on one line: the spacing on both
// sides of the spacer's minimum.
double lineGap(DynamicTypeSize size);
inline constexpr double rowSpacing = 10;
inline constexpr double spacerMinimum = 8;
inline constexpr double columnSpacing = rowSpacing / 2;
inline constexpr double rowPadding = 13;
inline constexpr int titleLines = 1;

}  // namespace quelt::design::PaperCard
