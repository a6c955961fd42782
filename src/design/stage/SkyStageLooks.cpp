/*
 * Hands the stage's measurements to QML by calling the SkyStageSize functions and constants and
 * copying the results into look structs. The spacings are fixed values, while the page, columns
 * and title width are worked out anew from the arguments of each call.
 */
#include "stage/SkyStageLooks.h"

#include "tokens/SkyShrink.h"
#include "tokens/SkyStageSize.h"
#include "tokens/SkyState.h"

namespace quelt::design {

double SkyStageLooks::outsidePage() {
    return SkyStageSize::outsidePage;
}
double SkyStageLooks::sectionSpacing() {
    return SkyStageSize::sectionSpacing;
}
double SkyStageLooks::sectionSidePadding() {
    return SkyStageSize::sectionSidePadding;
}
double SkyStageLooks::sectionTopPadding() {
    return SkyStageSize::sectionTopPadding;
}
double SkyStageLooks::sectionBottomPadding() {
    return SkyStageSize::sectionBottomPadding;
}

// The unqualified names on the right, such as width() and fadeBand(), come from SkyStageSize
// through the using directive.
SkyStagePageLook SkyStageLooks::page(double pageWidth, double topInset,
                                     double windowControls) const {
    using namespace SkyStageSize;
    SkyStagePageLook look;
    look.stageWidth = width(pageWidth);
    // Half of the space left over goes before the column: a page of 1000 with a stage of 600 gives
    // 200.
    look.columnX = (pageWidth - look.stageWidth) / 2;
    look.headerTopPadding = headerTopPadding(windowControls);
    look.headerSidePadding = headerSidePadding;
    look.headerBottomPadding = headerBottomPadding;
    look.headerSpacing = headerSpacing;
    look.titleSpacing = titleSpacing;
    look.headerSpacerMinimum = headerSpacerMinimum;
    look.columnBottomPadding = columnBottomPadding;
    look.fadeBand = fadeBand(topInset);
    look.titleMinimumScale = SkyShrink::wordMinimumScale;
    return look;
}

SkyStageColumnsLook SkyStageLooks::columns(double stageWidth, double width, double sideWidth,
                                           bool sideFirst, double mainHeight,
                                           double sideHeight) const {
    // Both frames and the total size come from one call, so they agree with each other; the column
    // heights must be known before it.
    const auto frames =
        SkyStageSize::columnFrames(stageWidth, width, sideWidth, sideFirst, mainHeight, sideHeight);
    SkyStageColumnsLook look;
    look.twoColumns = frames.twoColumns;
    look.mainX = frames.main.x();
    look.mainY = frames.main.y();
    look.mainWidth = frames.main.width();
    look.sideX = frames.side.x();
    look.sideY = frames.side.y();
    look.sideWidth = frames.side.width();
    look.height = frames.size.height();
    return look;
}

}  // namespace quelt::design

namespace quelt::design {

double SkyStageLooks::titleWidth(double stageWidth, double trailingWidth, bool hasTrailing) const {
    // The qualifier is needed: a bare titleWidth would find this method and call itself without
    // end.
    return SkyStageSize::titleWidth(stageWidth, trailingWidth, hasTrailing);
}

// fromTwin may find no matching state; night then stands in, so toTwin is always given a real
// case. A case added to SkyState needs its counterpart in SkyCanvas::Sky.
SkyCanvas::Sky SkyStageLooks::backdropSky(SkyStateKind::State stageState) const {
    // SkyCanvas::Sky mirrors SkyState case for case.
    return toTwin<SkyCanvas::Sky>(fromTwin<SkyState>(stageState).value_or(SkyState::night));
}

}  // namespace quelt::design
