/*
 * Pins down the layout arithmetic of the stage with tables of inputs and results, without building
 * a view. A page width gives a stage width, and the stage width in turn decides between one and
 * two columns and gives the frames, the side margins and the room for the title. The flow layout
 * is tested from the same child sizes in three ways: how they break into rows, how large the whole
 * becomes, and where each child lands. Both sides of the thresholds are listed, since an error of
 * one point would show there.
 */
#include "TestSupport.h"

#include "environment/SkyEnvironment.h"
#include "stage/SkyFlowLayout.h"
#include "stage/SkyStageLooks.h"
#include "tokens/SkyStageSize.h"

#include <limits>

using namespace quelt::design;

TEST(SkyStageSize, TheColumnGrowsInStepsWithThePage) {
    // Below 560 the stage is as wide as the page, and from 560 to 699 it stays at 560. From 700 on
    // it is the page less 48, held at 760 up to a page of 999 and at 980 up to 1399: 700 gives
    // 652, 808 gives 760, and 999 still gives 760. At 1400 it steps to 1240.
    const std::pair<double, double> cases[] = {
        {320, 320},  {559, 559},  {560, 560},  {699, 560},   {700, 652},   {808, 760}, {999, 760},
        {1000, 952}, {1028, 980}, {1399, 980}, {1400, 1240}, {2000, 1240}, {0, 0},
    };
    for (const auto& [page, stage] : cases) EXPECT_EQ(SkyStageSize::width(page), stage) << page;
}

TEST(SkyStageSize, ColumnsStartAtAPageOf788) {
    struct Case {
        double page;
        double stage;
        bool twoColumns;
    };
    // The switch depends on the stage, not the page: 788 - 48 = 740 gets two columns, while 787
    // gives 739 and stays with one.
    const Case cases[] = {{788, 740, true},
                          {787, 739, false},
                          {699, 560, false},
                          {650, 560, false},
                          {1000, 952, true}};
    for (const Case& c : cases) {
        const double stage = SkyStageSize::width(c.page);
        EXPECT_EQ(stage, c.stage) << c.page;
        EXPECT_EQ(SkyStageSize::showsColumns(stage), c.twoColumns) << c.page;
        // The look has to reach the same decision as the size rule, or a view would arrange
        // columns for a stage that doesn't show them.
        EXPECT_EQ(SkyStageLooks().columns(stage, stage, 360, false, 10, 20).twoColumns,
                  c.twoColumns)
            << c.page;
    }
}

TEST(SkyStageSize, ColumnFramesSideBySideOrStacked) {
    struct Case {
        double stage, width, sideWidth;
        bool sideFirst;
        SkyStageSize::ColumnFrames frames;
    };
    // The frames are main, side, then the total size, for a main height of 100 and a side height
    // of 60. Side by side, the side column gets at most 0.45 of the width and the main column the
    // rest: 320 is below 0.45 × 980 = 441, so 660 remains. The total height is then the taller of
    // the two; stacked, it is their sum. The side-first flag changes the order only when stacked:
    // in the 980 row it is set, yet the main column still starts at 0.
    const Case cases[] = {
        // 0.45 x 740 = 333 is narrower than the 360 asked for.
        {740, 740, 360, false, {true, {0, 0, 407, 100}, {407, 0, 333, 60}, {740, 100}}},
        {980, 980, 320, true, {true, {0, 0, 660, 100}, {660, 0, 320, 60}, {980, 100}}},
        // Stacked: main then side, or side then main; both at the full width.
        {739, 739, 360, false, {false, {0, 0, 739, 100}, {0, 100, 739, 60}, {739, 160}}},
        {560, 560, 360, true, {false, {0, 60, 560, 100}, {0, 0, 560, 60}, {560, 160}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkyStageSize::columnFrames(c.stage, c.width, c.sideWidth, c.sideFirst, 100, 60),
                  c.frames)
            << c.stage << ' ' << c.sideFirst;
}

TEST(SkyStageSize, PageLookCentresTheColumnAndKeepsTheHeaderPadding) {
    const SkyStagePageLook look = SkyStageLooks().page(1000, 0, 0);
    EXPECT_EQ(look.stageWidth, 952);
    // Half of what the stage leaves free: (1000 - 952) / 2 = 24, and below, (600 - 560) / 2 = 20.
    EXPECT_EQ(look.columnX, 24);
    EXPECT_EQ(look.headerTopPadding, 12);
    EXPECT_EQ(look.fadeBand, 10);
    EXPECT_EQ(SkyStageLooks().page(600, 28, 0).columnX, 20);
    // The second argument is added to the band: 28 + 10 = 38.
    EXPECT_EQ(SkyStageLooks().page(600, 28, 0).fadeBand, 38);
    // 560 - 40 (sides) - 12 - 8 (spacer) - 12 - 44 (trailing).
    EXPECT_EQ(SkyStageSize::titleWidth(560, 44, true), 444);
    // Without a trailing item its gap of 12 goes too: 560 - 40 - 12 - 8 = 500.
    EXPECT_EQ(SkyStageSize::titleWidth(560, 0, false), 500);
    // The subtraction would go below zero here; the width stops at 0.
    EXPECT_EQ(SkyStageSize::titleWidth(40, 44, true), 0);
}

TEST(SkyStageSize, OutsideAPageTheStageIs560) {
    EXPECT_EQ(SkyEnvironment::defaultStageWidth, 560);
    EXPECT_EQ(SkyStageLooks::outsidePage(), 560);
}

TEST(SkyStageLooks, TheBackdropShowsTheStageState) {
    using State = SkyStateKind::State;
    // The last two entries are numbers outside the enumeration, made by a cast; they fall back to
    // the night sky instead of failing.
    const std::pair<State, SkyCanvas::Sky> cases[] = {
        {State::Night, SkyCanvas::Sky::Night},   {State::Dawn, SkyCanvas::Sky::Dawn},
        {State::Day, SkyCanvas::Sky::Day},       {State::Overcast, SkyCanvas::Sky::Overcast},
        {State::Aurora, SkyCanvas::Sky::Aurora}, {State(5), SkyCanvas::Sky::Night},
        {State(-1), SkyCanvas::Sky::Night},
    };
    for (const auto& [state, sky] : cases)
        EXPECT_EQ(SkyStageLooks().backdropSky(state), sky) << int(state);
}

namespace {

using FlowRow = SkyFlowLayout::Row;
// Stands for "no width limit" in the table, so that a case can keep a plain double; widthOf()
// turns it into the empty optional the layout expects.
constexpr double unbounded = std::numeric_limits<double>::infinity();

std::optional<double> widthOf(double width) {
    return width == unbounded ? std::nullopt : std::optional(width);
}

}  // namespace

TEST(SkyFlowLayout, RowsWrapWhenTheNextChildWouldPassTheWidth) {
    struct Case {
        const char* name;
        double width;
        QList<QSizeF> sizes;
        QList<FlowRow> rows;
        QSizeF size;
    };
    // The spacing of 8 counts between children and between rows. In the first case 40 + 8 + 40 =
    // 88 fits in 100, but another 8 + 40 makes 136, so the third child wraps. The size is then the
    // widest row, 88, by 30 + 8 + 10 = 48. The limit itself still fits: 46 + 8 + 46 = 100 stays,
    // 46 + 8 + 47 = 101 wraps.
    const Case cases[] = {
        {"wraps the third",
         100,
         {{40, 20}, {40, 30}, {40, 10}},
         {{{0, 1}, 88, 30}, {{2}, 40, 10}},
         {88, 48}},
        {"exactly the width stays", 100, {{46, 10}, {46, 12}}, {{{0, 1}, 100, 12}}, {100, 12}},
        {"one past the width wraps",
         100,
         {{46, 10}, {47, 12}},
         {{{0}, 46, 10}, {{1}, 47, 12}},
         {47, 30}},
        {"too wide alone still gets a row",
         100,
         {{150, 10}, {20, 10}},
         {{{0}, 150, 10}, {{1}, 20, 10}},
         {150, 28}},
        {"a first child too wide", 100, {{150, 10}}, {{{0}, 150, 10}}, {150, 10}},
        {"no children", 100, {}, {}, {0, 0}},
        {"unbounded: one row",
         unbounded,
         {{400, 10}, {400, 20}, {400, 5}},
         {{{0, 1, 2}, 1216, 20}},
         {1216, 20}},
        {"zero width: every child alone",
         0,
         {{10, 10}, {10, 10}},
         {{{0}, 10, 10}, {{1}, 10, 10}},
         {10, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SkyFlowLayout::rows(widthOf(c.width), c.sizes, 8), c.rows);
        EXPECT_EQ(SkyFlowLayout::sizeThatFits(widthOf(c.width), c.sizes, 8), c.size);
    }
}

TEST(SkyFlowLayout, PlacesRowsAtTheLeadingEdgeCentredInTheirHeight) {
    const QList<QSizeF> sizes{{40, 20}, {40, 30}, {40, 10}};
    // The first row is 30 high, so the child of height 20 sits (30 - 20) / 2 = 5 down, and the
    // second row starts at 30 + 8 = 38.
    EXPECT_EQ(SkyFlowLayout::place(100, sizes, 8), (QList<QPointF>{{0, 5}, {48, 0}, {0, 38}}));
    // Wider bounds: one row.
    EXPECT_EQ(SkyFlowLayout::place(200, sizes, 8), (QList<QPointF>{{0, 5}, {48, 0}, {96, 10}}));
    EXPECT_TRUE(SkyFlowLayout::place(100, {}, 8).isEmpty());
    // No spacing: touching, rows stacked directly.
    EXPECT_EQ(SkyFlowLayout::place(50, {{30, 10}, {30, 10}}, 0), (QList<QPointF>{{0, 0}, {0, 10}}));
}
