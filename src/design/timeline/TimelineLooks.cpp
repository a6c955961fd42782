/*
 * Copies the timeline's constants into the looks QML reads, and answers two questions that need
 * arguments: the divider for a given row and display, and the scale that fits a text. The card,
 * bone and skeleton are constant properties without a change signal, so a value that can vary
 * belongs in an invokable such as divider(). The class keeps no state.
 */
#include "timeline/TimelineLooks.h"

#include "timeline/GlassBone.h"
#include "timeline/TimelineCard.h"
#include "timeline/TimelineDivider.h"
#include "timeline/TimelineRow.h"
#include "timeline/TimelineRowSkeleton.h"
#include "tokens/SkyInk.h"
#include "tokens/SkyMotionTokens.h"

#include <algorithm>

namespace quelt::design {

TimelineCardLook TimelineLooks::card() {
    using namespace TimelineCard;
    return {leadingPadding, trailingPadding, verticalPadding, cornerRadius, outerPadding};
}

GlassBoneLook TimelineLooks::glassBone() {
    GlassBoneLook look;
    look.fill = SkyColor::white(1).toQColor();
    look.fullOpacity = GlassBone::opacity(false);
    look.dimOpacity = GlassBone::opacity(true);
    look.fadeDuration = SkyMotionTokens::ms(GlassBone::fadeSeconds);
    return look;
}

TimelineSkeletonLook TimelineLooks::skeleton() {
    using namespace TimelineRowSkeleton;
    TimelineSkeletonLook look;
    look.timeColumn = timeColumn;
    look.timeBarWidth = timeBarWidth;
    look.timeBarHeight = timeBarHeight;
    look.barRadius = barRadius;
    // Poster size, spacing and padding come from the real row, so the placeholder follows when the
    // row changes.
    look.posterWidth = TimelineRow::posterWidth;
    look.posterHeight = TimelineRow::posterHeight;
    look.posterRadius = posterRadius;
    look.titleBarHeight = titleBarHeight;
    look.subtitleBarWidth = subtitleBarWidth;
    look.subtitleBarHeight = subtitleBarHeight;
    look.textSpacing = textSpacing;
    look.spacing = TimelineRow::labelSpacing;
    look.verticalPadding = TimelineRow::verticalPadding;
    return look;
}

TimelineDividerLook TimelineLooks::divider(bool showsTime, double scale) const {
    TimelineDividerLook look;
    look.height = TimelineDivider::height(scale);
    look.leadingInset = TimelineDivider::leadingInset(showsTime);
    look.trailingInset = TimelineDivider::trailingInset;
    look.color = SkyInk::hairline.toQColor();
    return look;
}

double TimelineLooks::fitScale(double available, double natural, double minimumScale) const {
    // Written as a negation so that a NaN width also returns 1; it keeps zero out of the division
    // below as well.
    if (!(natural > 0) || natural <= available) return 1;
    // With a minimum of 0.75, a text 100 wide gets 0.8 in a space of 80, and 0.75 in a space of
    // 60. A negative space counts as 0. Capping the minimum at 1 keeps clamp's lower bound from
    // passing its upper one, which would be undefined.
    return std::clamp(std::max(0.0, available) / natural, std::min(minimumScale, 1.0), 1.0);
}

}  // namespace quelt::design
