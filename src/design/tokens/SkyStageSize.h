// The page stage's numbers: the width of the content column for a page width,
// the two-column split, the header's and section header's spacing, and the
// fading band at the top of the scrolling column.
#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace quelt::design::SkyStageSize {

// From this stage width on, columns show side by side.
inline constexpr double columns = 740;
// The stage width outside any page.
inline constexpr double outsidePage = 560;

// The content column's width for a page `pageWidth` wide. It grows in steps,
// not steadily: 699 gives 560, 700 gives 652.
double width(double pageWidth);

// Two columns from a stage width of `columns` on; stacked below it.
bool showsColumns(double stageWidth);
// The side column's width in the two-column form.
double sideColumnWidth(double stageWidth, double sideWidth);

// Where the main and side views go inside the columns view `width` wide, given
// their heights: side by side (main leading, taking what the side leaves), or
// one above the other at the full width (side first when `sideFirst`).
struct ColumnFrames {
    bool twoColumns = false;
    QRectF main;
    QRectF side;
    QSizeF size;
    bool operator==(const ColumnFrames&) const = default;
};
ColumnFrames columnFrames(double stageWidth, double width, double sideWidth, bool sideFirst,
                          double mainHeight, double sideHeight);

// The page's header.
inline constexpr double headerSpacing = 12;  // title stack, spacer, trailing
inline constexpr double titleSpacing = 4;    // eyebrow over title
inline constexpr double headerSpacerMinimum = 8;
inline constexpr double headerSidePadding = 20;
inline constexpr double headerBottomPadding = 20;
double headerTopPadding(double windowControls);
// The widest the title stack may be: the header's row less its side padding,
// the flexible spacer at its least and the gaps beside it, and the trailing
// view (none: no gap after the spacer).
double titleWidth(double stageWidth, double trailingWidth, bool hasTrailing);
// Below the content column.
inline constexpr double columnBottomPadding = 24;
// The top band in which scrolled content fades out: the safe area's top
// inset and 10 points more.
double fadeBand(double topInset);

// The section header.
inline constexpr double sectionSpacing = 8;
inline constexpr double sectionSidePadding = 24;
inline constexpr double sectionTopPadding = 24;
inline constexpr double sectionBottomPadding = 12;

}  // namespace quelt::design::SkyStageSize
