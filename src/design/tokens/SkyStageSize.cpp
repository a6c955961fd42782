/*
 * Pure layout arithmetic for the page stage: every result depends on the arguments and the
 * header's constants alone, so the functions can be called in any order.
 */
#include "tokens/SkyStageSize.h"

#include <algorithm>

namespace quelt::design::SkyStageSize {

double width(double pageWidth) {
    // The steps: from each threshold on, the column keeps 24 points a side up
    // to that step's widest column.
    if (pageWidth < 700) return std::min(pageWidth, outsidePage);
    // The width jumps at a threshold because the cap changes there: 999 gives 760, while 1000
    // gives 952.
    const double inset = pageWidth - 48;
    if (pageWidth < 1000) return std::min(inset, 760.0);
    if (pageWidth < 1400) return std::min(inset, 980.0);
    return std::min(inset, 1240.0);
}

bool showsColumns(double stageWidth) {
    return stageWidth >= columns;
}

double sideColumnWidth(double stageWidth, double sideWidth) {
    // The side never takes more than 45% of the stage: at 740, a wish for 360 becomes 333.
    return std::min(0.45 * stageWidth, sideWidth);
}

ColumnFrames columnFrames(double stageWidth, double width, double sideWidth, bool sideFirst,
                          double mainHeight, double sideHeight) {
    ColumnFrames frames;
    frames.twoColumns = showsColumns(stageWidth);
    if (frames.twoColumns) {
        const double side = sideColumnWidth(stageWidth, sideWidth);
        // If the side alone is wider than the view, main gets 0 instead of a negative width.
        const double main = std::max(0.0, width - side);
        frames.main = {0, 0, main, mainHeight};
        frames.side = {main, 0, side, sideHeight};
        frames.size = {main + side, std::max(mainHeight, sideHeight)};
        return frames;
    }
    // `sideFirst` matters only here.
    const double firstHeight = sideFirst ? sideHeight : mainHeight;
    // The second view starts where the first ends: with the side first and 100 high, main begins
    // at y 100.
    frames.main = {0, sideFirst ? firstHeight : 0, width, mainHeight};
    frames.side = {0, sideFirst ? 0 : firstHeight, width, sideHeight};
    frames.size = {width, mainHeight + sideHeight};
    return frames;
}

double headerTopPadding(double windowControls) {
    return windowControls + 12;
}

double titleWidth(double stageWidth, double trailingWidth, bool hasTrailing) {
    const double row = stageWidth - 2 * headerSidePadding;
    const double gaps =
        headerSpacing + headerSpacerMinimum + (hasTrailing ? headerSpacing + trailingWidth : 0);
    // A 560 stage with a 100 wide trailing view leaves 520 - 132 = 388; without one, 500.
    return std::max(0.0, row - gaps);
}

double fadeBand(double topInset) {
    return topInset + 10;
}

}  // namespace quelt::design::SkyStageSize
