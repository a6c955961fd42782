/*
 * Checks how type and layout react to the system's text size, which runs over twelve steps with
 * large as the neutral one. Two thresholds drive the rest: from xLarge text counts as enlarged,
 * which lifts line limits and stops shrinking, and from accessibility1 a row turns into a column.
 * The tests sit on both sides of these thresholds, so moving one breaks several of them.
 */
#include "TestSupport.h"

#include "controls/SkyAdaptiveStack.h"
#include "tokens/SkyLines.h"
#include "tokens/SkyScaledFont.h"
#include "tokens/SkyShrink.h"

using namespace quelt::design;

// The enum's order carries meaning: index 4 is the first enlarged size and index 7 the first
// accessibility size, so inserting a size shifts both.
TEST(DynamicTypeSize, EnlargedFromExtraLargeAccessibilityFromTheFirstAccessibilitySize) {
    const auto sizes = allCases<DynamicTypeSize>();
    ASSERT_EQ(sizes.size(), 12u);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(rawValue(sizes[i]).toStdString());
        EXPECT_EQ(isEnlarged(sizes[i]), i >= 4);
        EXPECT_EQ(isAccessibilitySize(sizes[i]), i >= 7);
    }
}

TEST(SkyScaledFont, KeepsItsBaseAtLargeAndGrowsWithItsStyle) {
    const SkyScaledFont word{22, 600, SkyScaledFont::Design::standard, SkyTextStyle::title2, false};
    EXPECT_EQ(word.scaledSize(DynamicTypeSize::large), 22);
    // The base is multiplied by the growth of its style: title2 goes from 22 to 24, so a base of
    // 22 becomes 24.
    EXPECT_DOUBLE_EQ(word.scaledSize(DynamicTypeSize::xLarge), 22 * 24.0 / 22.0);
    EXPECT_LT(word.scaledSize(DynamicTypeSize::xSmall), 22);
    // Every style grows monotonically with the text size.
    for (const SkyTextStyle style : allCases<SkyTextStyle>()) {
        double previous = 0;
        for (const DynamicTypeSize size : allCases<DynamicTypeSize>()) {
            const double now = SkyTextStyles::size(style, size);
            // Neighbouring sizes may be equal, since a style may stand still for a step but not
            // get smaller.
            EXPECT_GE(now, previous)
                << rawValue(style).toStdString() << " " << rawValue(size).toStdString();
            previous = now;
        }
        // Exactly 1, so that a font at the large size keeps its base without rounding.
        EXPECT_EQ(SkyTextStyles::scale(style, DynamicTypeSize::large), 1.0);
    }
    EXPECT_EQ(SkyTextStyles::size(SkyTextStyle::body, DynamicTypeSize::large), 13);
    EXPECT_EQ(SkyTextStyles::size(SkyTextStyle::largeTitle, DynamicTypeSize::large), 26);
}

TEST(SkyLines, LimitLiftedWhenEnlarged) {
    const SkyLines two{2};
    EXPECT_EQ(two.lineLimit(DynamicTypeSize::large), 2);
    EXPECT_FALSE(two.fixedVerticalSize(DynamicTypeSize::large));
    // An empty optional means no limit at all. The fixed vertical size comes with it, so the text
    // takes the height it needs.
    EXPECT_EQ(two.lineLimit(DynamicTypeSize::xLarge), std::nullopt);
    EXPECT_TRUE(two.fixedVerticalSize(DynamicTypeSize::xLarge));
}

TEST(SkyShrink, NeverShrinksWhenEnlargedAndAWordAlwaysMay) {
    const SkyShrink shrink{0.7};
    EXPECT_EQ(shrink.minimumScale(DynamicTypeSize::large), 0.7);
    // A minimum scale of 1 forbids shrinking: enlarged text must not be made small again to fit.
    EXPECT_EQ(shrink.minimumScale(DynamicTypeSize::xLarge), 1.0);
    EXPECT_EQ(shrink.minimumScale(DynamicTypeSize::accessibility5), 1.0);
    EXPECT_EQ(SkyShrink::wordLineLimit, 1);
    EXPECT_EQ(SkyShrink::wordMinimumScale, 0.5);
}

TEST(SkyAdaptiveStack, RowUntilTheAccessibilitySizesThenALeadingColumnAtHalfSpacing) {
    const QList<QSizeF> sizes{{40, 20}, {60, 10}};
    const auto row = SkyAdaptiveStack::layout(sizes, DynamicTypeSize::xxxLarge,
                                              SkyAdaptiveStack::Alignment::center, 10);
    // The second item starts at 40 + 10 = 50 and is centred in the row's height of 20: (20 - 10) /
    // 2 = 5. The width is 40 + 10 + 60 = 110.
    EXPECT_EQ(row.positions, (QList<QPointF>{{0, 0}, {50, 5}}));
    EXPECT_EQ(row.size, QSizeF(110, 20));
    const auto top = SkyAdaptiveStack::layout(sizes, DynamicTypeSize::large,
                                              SkyAdaptiveStack::Alignment::top, 10);
    EXPECT_EQ(top.positions[1], QPointF(50, 0));
    const auto bottom = SkyAdaptiveStack::layout(sizes, DynamicTypeSize::large,
                                                 SkyAdaptiveStack::Alignment::bottom, 10);
    EXPECT_EQ(bottom.positions[1], QPointF(50, 10));
    const auto column = SkyAdaptiveStack::layout(sizes, DynamicTypeSize::accessibility1,
                                                 SkyAdaptiveStack::Alignment::center, 10);
    // The spacing of 10 is halved to 5, so the second item starts at 20 + 5 = 25 and the column is
    // 20 + 5 + 10 = 35 high. The items keep to the leading edge although centre was asked for.
    EXPECT_EQ(column.positions, (QList<QPointF>{{0, 0}, {0, 25}}));
    EXPECT_EQ(column.size, QSizeF(60, 35));
    // No items means no spacing either, so the size is zero and not negative.
    EXPECT_EQ(SkyAdaptiveStack::layout({}, DynamicTypeSize::large,
                                       SkyAdaptiveStack::Alignment::center, 10)
                  .size,
              QSizeF(0, 0));
}
