/*
 * Builds a complete entrance row look from the current text size and the ping, then publishes it
 * in one step. Font sizes and line limits follow the text size, the ping decides its text, ink and
 * progress mark, and the remaining measures are constants of EntranceRow.
 */
#include "cards/EntranceRowLookSource.h"

#include <limits>
#include "cards/EntranceRow.h"
#include "tokens/SkyLines.h"
#include "tokens/SkyMotionTokens.h"
#include "tokens/SkyTextStyle.h"

namespace quelt::design {

EntranceRowLookSource::EntranceRowLookSource(QObject* parent) : SkyLookSource(parent) {
    // Inside a constructor this runs the class's own update(); the base constructor could not
    // reach it. The ping already has its default value here.
    update();
}

void EntranceRowLookSource::update() {
    const DynamicTypeSize size = typeSize();
    EntranceRowLook next;
    next.titleSize = SkyTextStyles::size(SkyTextStyle::callout, size);
    next.subtitleSize = SkyTextStyles::size(SkyTextStyle::footnote, size);
    next.pingSize = SkyTextStyles::size(SkyTextStyle::subheadline, size);
    next.silentSize = SkyTextStyles::size(SkyTextStyle::footnote, size);
    // lineLimit() is empty when lines are unlimited, and the largest int stands in for that.
    next.titleLines =
        SkyLines{EntranceRow::titleLines}.lineLimit(size).value_or(std::numeric_limits<int>::max());
    next.subtitleLines = SkyLines{EntranceRow::subtitleLines}.lineLimit(size).value_or(
        std::numeric_limits<int>::max());
    next.pingText = EntranceRow::pingText(ping_);
    next.pingColor = EntranceRow::pingInk(ping_).toQColor();
    next.showsProgress = ping_.isMeasuring();
    next.spacing = EntranceRow::spacing;
    next.leadingSize = EntranceRow::leadingSize;
    next.leadingFrame = EntranceRow::leadingFrame;
    next.textSpacing = EntranceRow::textSpacing;
    next.spacerMinimum = EntranceRow::spacerMinimum;
    next.checkSize = EntranceRow::checkSize;
    next.checkFrame = EntranceRow::checkFrame;
    next.verticalPadding = EntranceRow::verticalPadding;
    next.dimmedOpacity = EntranceRow::dimmedOpacity;
    next.progressSize = EntranceRow::progressSize;
    next.progressDuration = SkyMotionTokens::ms(EntranceRow::progressSeconds);
    // Hands `next` over by move, so nothing may read it afterwards.
    publish(std::move(next));
}

}  // namespace quelt::design
