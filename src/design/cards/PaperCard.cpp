/*
 * Works out the row measures that depend on row position, display scale or text size.
 */
#include "cards/PaperCard.h"

#include <algorithm>

namespace quelt::design::PaperCard {

double hairline(bool isFirst, double scale) {
    // A scale below 1 counts as 1; a scale of 2 gives 0.5.
    return isFirst ? 0 : 1 / std::max(1.0, scale);
}

bool isColumn(DynamicTypeSize size) {
    return isAccessibilitySize(size);
}

double lineGap(DynamicTypeSize size) {
    // On one line: 2 * 10 + 8 = 28.
    return isColumn(size) ? 0 : 2 * rowSpacing + spacerMinimum;
}

}  // namespace quelt::design::PaperCard
