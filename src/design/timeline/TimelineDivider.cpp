/*
 * Works out the divider's height and its leading inset from the row's own constants, so a changed
 * poster width or gap moves the line too.
 */
#include "timeline/TimelineDivider.h"

#include "cards/PosterView.h"
#include "timeline/TimelineRow.h"

namespace quelt::design::TimelineDivider {

double height(double displayScale) {
    return PosterView::hairline(displayScale);
}

double leadingInset(bool showsTime) {
    using namespace TimelineRow;
    const double poster = posterWidth + labelSpacing;
    return showsTime ? baseTimeWidth + labelSpacing + poster : poster;
}

}  // namespace quelt::design::TimelineDivider
