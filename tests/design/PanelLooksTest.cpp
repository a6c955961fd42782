/*
 * Pins the look values of the design layer: colours, fonts, sizes, shadows and the text of vector
 * outlines. The tests read constants or call functions that take the state as plain arguments
 * (enabled, pressed, reduced transparency, text size) and compare the returned struct, number or
 * string, so no window is created here. Tables of cases cover the combinations of flags, where one
 * flag may have to win over another. Many numbers are compared exactly, so a deliberate change to
 * a token has to be made here too.
 */
#include "TestSupport.h"

#include "controls/GlassControls.h"
#include "controls/GlassSwitchRow.h"
#include "controls/GoldButtonStyle.h"
#include "controls/SkyFace.h"
#include "controls/SkySymbols.h"
#include "shapes/SkyGlass.h"
#include "shapes/SkyShapes.h"
#include "tokens/SkyGlassSolid.h"
#include "tokens/SkyInk.h"

#include <cmath>
#include <limits>

using namespace quelt::design;

TEST(SkyInk, InksAndSolidsAreTheStoredComponents) {
    EXPECT_EQ(SkyInk::primary, (SkyColor{1, 1, 1, 0.96}));
    EXPECT_EQ(SkyInk::sky, (SkyColor{1, 1, 1, 1}));
    EXPECT_EQ(SkyInk::secondary, (SkyColor{1, 1, 1, 0.74}));
    EXPECT_EQ(SkyInk::tertiary, (SkyColor{1, 1, 1, 0.6}));
    EXPECT_EQ(SkyInk::faint, (SkyColor{1, 1, 1, 0.42}));
    EXPECT_EQ(SkyInk::hairline, (SkyColor{1, 1, 1, 0.12}));
    EXPECT_EQ(SkyInk::skySoft, (SkyColor{1, 1, 1, 0.9}));
    // The coloured inks are compared after conversion to 8 bits a channel, because a fraction such
    // as 0xC9 / 255 need not equal the stored double exactly. QColor::rgb() reports full alpha
    // whatever the colour holds, so an opacity needs a check of its own, as for the dark solid
    // below.
    EXPECT_EQ(SkyInk::gold.toQColor().rgb(), QColor(0xFF, 0xC9, 0x40).rgb());
    EXPECT_EQ(SkyInk::onGold.toQColor().rgb(), QColor(0x21, 0x1A, 0x05).rgb());
    EXPECT_EQ(SkyInk::warning.toQColor().rgb(), QColor(0xFF, 0x9E, 0x8C).rgb());
    EXPECT_EQ(SkyInk::dusk.toQColor().rgb(), QColor(0x05, 0x1A, 0x47).rgb());
    EXPECT_EQ(SkyGlassSolid::dark.toQColor().rgb(), QColor(0x12, 0x1C, 0x3D).rgb());
    EXPECT_EQ(SkyGlassSolid::dark.opacity, 0.96);
    EXPECT_EQ(SkyGlassSolid::light.toQColor().rgb(), QColor(0xDB, 0xE8, 0xFA).rgb());
}

// Reduced transparency wins over contrast: both rows that set it expect the same solid fill and no
// material. Contrast matters only while the material is in use, where it keeps the tint and raises
// its opacity from 0.42 to 0.62.
TEST(SkyGlass, FillByTransparencyAndContrast) {
    struct Case {
        bool reduceTransparency, increasedContrast;
        bool material;
        SkyColor fill;
    };
    const Case cases[] = {{false, false, true, {0.02, 0.05, 0.14, 0.42}},
                          {false, true, true, {0.02, 0.05, 0.14, 0.62}},
                          {true, false, false, SkyGlassSolid::dark},
                          {true, true, false, SkyGlassSolid::dark}};
    for (const Case& c : cases) {
        for (bool raised : {false, true}) {
            // A failure names its case by three joined words in the order transparency, contrast,
            // raised, for example "falsetruefalse".
            SCOPED_TRACE(testing::Message()
                         << c.reduceTransparency << c.increasedContrast << raised);
            const auto look = SkyGlass::look(raised, c.reduceTransparency, c.increasedContrast);
            EXPECT_EQ(look.material, c.material);
            EXPECT_EQ(look.fill, c.fill);
            // Border and shadow do not change with transparency or contrast.
            EXPECT_EQ(look.border, (std::array{SkyColor::white(0.30), SkyColor::white(0.06),
                                               SkyColor::white(0.10)}));
            EXPECT_EQ(look.borderWidth, 1);
            // Raising changes only the shadow's opacity. Radius and offset keep their values even
            // when the shadow is fully clear.
            EXPECT_EQ(look.shadow, SkyColor::black(raised ? 0.22 : 0));
            EXPECT_EQ(look.shadowRadius, 18);
            EXPECT_EQ(look.shadowY, 10);
        }
    }
}

// font() gives the base look of a face and applied() adds to it. For the hero face font() stays at
// 40 even at accessibility3, while applied() multiplies 40 by the largeTitle scale of the
// requested size and turns on tabular digits.
TEST(SkyFace, FontsAtTheStandardSizeAndTheirExtras) {
    const auto large = DynamicTypeSize::large;
    EXPECT_EQ(SkyFaces::font(SkyFace::hero, large),
              (SkyFaces::Look{40, 600, SkyScaledFont::Design::rounded, false, 0, false}));
    EXPECT_EQ(SkyFaces::font(SkyFace::hero, DynamicTypeSize::accessibility3).size, 40);
    EXPECT_EQ(SkyFaces::applied(SkyFace::hero, large).size, 40);
    EXPECT_DOUBLE_EQ(SkyFaces::applied(SkyFace::hero, DynamicTypeSize::xxLarge).size,
                     40 * SkyTextStyles::scale(SkyTextStyle::largeTitle, DynamicTypeSize::xxLarge));
    EXPECT_TRUE(SkyFaces::applied(SkyFace::hero, large).tabularDigits);
    EXPECT_TRUE(SkyFaces::applied(SkyFace::time, large).tabularDigits);
    // Going through allCases means that a face added later is checked as well: it must not be
    // upper case, nor have tabular digits, unless this loop is changed to name it.
    for (SkyFace face : allCases<SkyFace>()) {
        SCOPED_TRACE(rawValue(face).toStdString());
        const auto look = SkyFaces::applied(face, large);
        EXPECT_EQ(look.uppercase, face == SkyFace::eyebrow);
        if (face != SkyFace::hero && face != SkyFace::time) {
            EXPECT_FALSE(look.tabularDigits);
        }
    }
    EXPECT_EQ(SkyFaces::applied(SkyFace::largeTitle, large).tracking, -0.6);
    EXPECT_EQ(SkyFaces::applied(SkyFace::title, large).tracking, -0.3);
    EXPECT_EQ(SkyFaces::applied(SkyFace::eyebrow, large).tracking, 1.1);
    EXPECT_EQ(SkyFaces::applied(SkyFace::body, large).tracking, 0);
    EXPECT_EQ(SkyFaces::font(SkyFace::button, large).size,
              SkyTextStyles::size(SkyTextStyle::body, large));
    EXPECT_EQ(SkyFaces::font(SkyFace::sub, large).size,
              SkyTextStyles::size(SkyTextStyle::footnote, large));
    // The extras must survive the conversion to QFont. In steps of 1/64 the tracking 1.1 becomes
    // 70/64 = 1.09375, which is 0.00625 off and within the tolerance.
    const QFont eyebrow = SkyFaces::qFont(SkyFaces::applied(SkyFace::eyebrow, large));
    EXPECT_EQ(eyebrow.capitalization(), QFont::AllUppercase);
    EXPECT_NEAR(eyebrow.letterSpacing(), 1.1, 1.0 / 64);  // QFont keeps 1/64 px
    EXPECT_EQ(SkyFaces::qFont(SkyFaces::applied(SkyFace::body, large)).capitalization(),
              QFont::MixedCase);
}

// Opacity and scale are decided separately. Disabled wins for opacity, so a disabled and pressed
// button has 0.5 and not 0.5 * 0.9 = 0.45, while the scale follows the press alone and is 0.98 in
// both pressed rows.
TEST(GoldButtonStyle, OpacityAndScaleByState) {
    struct Case {
        bool enabled, pressed;
        double opacity, scale;
    };
    const Case cases[] = {{true, false, 1.0, 1.0},
                          {true, true, 0.9, 0.98},
                          {false, false, 0.5, 1.0},
                          {false, true, 0.5, 0.98}};
    // The quiet and the gold variant share one table: the first argument must not affect opacity
    // or scale.
    for (bool quiet : {false, true})
        for (const Case& c : cases) {
            const auto look = GoldButtonStyle::look(quiet, false, c.enabled, c.pressed, false,
                                                    DynamicTypeSize::large);
            EXPECT_EQ(look.opacity, c.opacity) << quiet << c.enabled << c.pressed;
            EXPECT_EQ(look.scale, c.scale) << quiet << c.enabled << c.pressed;
        }
    EXPECT_EQ(GoldButtonStyle::minimumHeight, 52);
    EXPECT_EQ(GoldButtonStyle::pressSeconds, 0.12);
}

TEST(GoldButtonStyle, FillsInksAndShadows) {
    const auto large = DynamicTypeSize::large;
    // The gold fill uses no material, so reduced transparency, the fifth argument, has nothing to
    // replace and leaves the look unchanged.
    for (bool rt : {false, true}) {
        const auto gold = GoldButtonStyle::look(false, false, true, false, rt, large);
        EXPECT_EQ(gold.fill, SkyInk::gold);
        EXPECT_FALSE(gold.material);
        EXPECT_EQ(gold.ink, SkyInk::onGold);
        EXPECT_EQ(gold.shadow, SkyColor::black(0.35));
        EXPECT_EQ(gold.shadowRadius, 10);
        EXPECT_EQ(gold.shadowY, 4);
    }
    // The second argument swaps the black shadow for a gold one of the same opacity, 0.35, with a
    // wider radius (16 for 10) and a larger offset (8 for 4).
    const auto glowing = GoldButtonStyle::look(false, true, true, false, false, large);
    EXPECT_EQ(glowing.shadow, SkyInk::gold.withOpacity(0.35));
    EXPECT_EQ(glowing.shadowRadius, 16);
    EXPECT_EQ(glowing.shadowY, 8);
    // This button asks for the glow and is disabled as well. Quiet still has no visible shadow,
    // and its ink stays at full strength because the disabled state is shown by the look's opacity
    // instead.
    const auto quiet = GoldButtonStyle::look(true, true, false, false, false, large);
    EXPECT_TRUE(quiet.material);
    EXPECT_EQ(quiet.fill.opacity, 0);
    EXPECT_EQ(quiet.border, SkyColor::white(0.18));
    EXPECT_EQ(quiet.shadow.opacity, 0);
    EXPECT_EQ(quiet.ink, SkyInk::primary);
    // With reduced transparency the quiet button trades its material for the solid fill, but keeps
    // the same border.
    const auto solid = GoldButtonStyle::look(true, false, true, false, true, large);
    EXPECT_FALSE(solid.material);
    EXPECT_EQ(solid.fill, SkyGlassSolid::dark);
    EXPECT_EQ(solid.border, SkyColor::white(0.18));
    // These two checks hold the limit from both sides: the icon is still shown at xxxLarge and is
    // gone at accessibility1.
    EXPECT_TRUE(GoldButtonStyle::look(false, false, true, false, false, DynamicTypeSize::xxxLarge)
                    .showsIcon);
    EXPECT_FALSE(
        GoldButtonStyle::look(false, false, true, false, false, DynamicTypeSize::accessibility1)
            .showsIcon);
}

// The hit area is larger than the drawn circle: 44 against 40, which leaves 2 on each side when
// centred. Both are fixed, and only the icon follows the text size.
TEST(GlassControls, IconButtonSizesOpacityAndCircle) {
    const auto normal = GlassControls::iconButton(true, false, DynamicTypeSize::large);
    EXPECT_EQ(normal.circle, 40);
    EXPECT_EQ(normal.hit, 44);
    EXPECT_EQ(normal.opacity, 1);
    EXPECT_EQ(normal.iconSize, 15);
    EXPECT_TRUE(normal.material);
    EXPECT_EQ(normal.border, SkyColor::white(0.18));
    EXPECT_EQ(GlassControls::iconButton(false, false, DynamicTypeSize::large).opacity, 0.35);
    const auto solid = GlassControls::iconButton(true, true, DynamicTypeSize::large);
    EXPECT_FALSE(solid.material);
    EXPECT_EQ(solid.fill, SkyGlassSolid::dark);
    // The border is a little stronger on the solid fill, 0.22 against 0.18 on the material.
    EXPECT_EQ(solid.border, SkyColor::white(0.22));
    // The icon stops growing at xxLarge; circle and target never change.
    const double capped = GlassControls::iconButton(true, false, DynamicTypeSize::xxLarge).iconSize;
    // Without this check an icon that never grew from 15 would also pass the comparisons with the
    // cap below.
    EXPECT_GT(capped, 15);
    for (auto size : {DynamicTypeSize::xxxLarge, DynamicTypeSize::accessibility5}) {
        const auto look = GlassControls::iconButton(true, false, size);
        EXPECT_EQ(look.iconSize, capped);
        EXPECT_EQ(look.circle, 40);
        EXPECT_EQ(look.hit, 44);
    }
}

TEST(GlassControls, ChipAndNotice) {
    // A selected chip is gold without material or visible border in both transparency modes; only
    // the unselected chip reacts to the setting.
    for (bool rt : {false, true}) {
        const auto selected = GlassControls::chip(true, rt);
        EXPECT_EQ(selected.fill, SkyInk::gold);
        EXPECT_EQ(selected.ink, SkyInk::onGold);
        EXPECT_EQ(selected.border.opacity, 0);
        EXPECT_FALSE(selected.material);
    }
    const auto plain = GlassControls::chip(false, false);
    EXPECT_TRUE(plain.material);
    EXPECT_EQ(plain.fill, SkyColor::white(0.04));
    EXPECT_EQ(plain.border, SkyColor::white(0.16));
    EXPECT_EQ(GlassControls::chip(false, true).fill, SkyGlassSolid::dark);
    EXPECT_EQ(plain.minimumHeight, 36);
    EXPECT_EQ(plain.horizontalPadding, 14);
    const auto notice = GlassControls::notice();
    EXPECT_EQ(notice.cornerRadius, 22);
    EXPECT_TRUE(notice.isRaised);
    EXPECT_EQ(notice.padding, 18);
    // Null and empty strings both count as no text. The text is not trimmed, so a single space is
    // shown.
    EXPECT_FALSE(GlassControls::showsText(QString()));
    EXPECT_FALSE(GlassControls::showsText(QStringLiteral("")));
    EXPECT_TRUE(GlassControls::showsText(QStringLiteral(" ")));
}

TEST(SwitchLook, KnobAndTrackByState) {
    const auto on = SwitchLook::look(true, false);
    EXPECT_EQ(on.track, SkyInk::gold);
    EXPECT_EQ(on.knobOrigin, QPointF(22, 2));  // trailing: 51 - 31 + 2
    const auto off = SwitchLook::look(false, false);
    EXPECT_EQ(off.track, SkyColor::white(0.16));
    // Between the two states the knob moves 22 - 2 = 20 sideways and keeps its vertical position.
    EXPECT_EQ(off.knobOrigin, QPointF(2, 2));
    EXPECT_EQ(off.knobShadow, SkyColor::black(0.25));
    EXPECT_TRUE(off.animates);
    EXPECT_FALSE(SwitchLook::look(true, true).animates);
    EXPECT_EQ(RowPressStyle::opacity(true), 0.6);
    EXPECT_EQ(RowPressStyle::opacity(false), 1.0);
    // The pair shows a minimum height with padding: 60 gives 60 + 24 = 84, whereas 10 + 24 = 34
    // would be too low and is lifted to 55.
    EXPECT_EQ(GlassSwitchRow::height(10), 55);
    EXPECT_EQ(GlassSwitchRow::height(60), 84);
    EXPECT_TRUE(GlassSwitchRow::next(false));
    EXPECT_FALSE(GlassSwitchRow::next(true));
}

TEST(SkyShapes, RoundedRectCapsAndInsideBorders) {
    const QRectF rect(0, 0, 100, 40);
    // The cap is half of the shorter side, min(100, 40) / 2 = 20, so that two corners never
    // overlap. A negative radius becomes 0.
    EXPECT_EQ(SkyShapes::cappedRadius(rect, 999), 20);
    EXPECT_EQ(SkyShapes::cappedRadius(rect, -3), 0);
    // Radius 0 is written with lines only, without arcs of zero size.
    EXPECT_EQ(SkyShapes::roundedRect(QRectF(0, 0, 10, 4), 0), "M 0 0 L 10 0 L 10 4 L 0 4 L 0 0 Z");
    // Radius 2 uses up the whole height of 4, so the vertical sides have no length. Their line
    // commands are written all the same ("L 10 2" right after the arc that ends there), which
    // keeps one command sequence for every radius above 0.
    EXPECT_EQ(SkyShapes::roundedRect(QRectF(0, 0, 10, 4), 2),
              "M 2 0 L 8 0 A 2 2 0 0 1 10 2 L 10 2 A 2 2 0 0 1 8 4 L 2 4 A 2 2 0 0 1 0 2 L 0 2 A 2 "
              "2 0 0 1 2 0 Z");
    // The inside border is the outline and the outline inset by the width.
    EXPECT_EQ(SkyShapes::insideBorder(QRectF(0, 0, 10, 4), 0, 1),
              "M 0 0 L 10 0 L 10 4 L 0 4 L 0 0 Z M 1 1 L 9 1 L 9 3 L 1 3 L 1 1 Z");
}

TEST(SkySymbols, KnownNamesDrawUnknownOnesDoNot) {
    EXPECT_TRUE(SkySymbols::has(QStringLiteral("power")));
    EXPECT_FALSE(SkySymbols::path(QStringLiteral("power"), 44).isEmpty());
    // An unknown name gives an empty path rather than a substitute drawing.
    EXPECT_TRUE(SkySymbols::path(QStringLiteral("gearshape"), 44).isEmpty());
    // Scaling: the 24-unit drawing fills the requested box.
    EXPECT_EQ(SkySymbols::path(QStringLiteral("xmark"), 48), "M 12 12 L 36 36 M 36 12 L 12 36");
    // The last two arguments shift the drawing after scaling. At 24 the scale is 1, so the corner
    // (6, 6) lands on (16, 26).
    EXPECT_EQ(SkySymbols::path(QStringLiteral("xmark"), 24, 10, 20),
              "M 16 26 L 28 38 M 28 26 L 16 38");
    // The stroke follows the font weight as well as the size, so a symbol can match the text
    // beside it.
    EXPECT_GT(SkySymbols::strokeWidth(17, 600), SkySymbols::strokeWidth(17, 400));
    EXPECT_DOUBLE_EQ(SkySymbols::strokeWidth(24, 400), 2);
}

// One writer of numbers for every outline: short, C locale, no "-0", and a
// huge value kept as it is rather than overflowing in the rounding.
TEST(SkyShapes, PathNumbers) {
    struct Case {
        double value;
        const char* text;
    };
    // Rounding is to a number of decimal places, which is why -1e-9 becomes zero, and the sign
    // must go with it.
    for (const Case& c : {Case{0, "0"}, Case{-0.0, "0"}, Case{-1e-9, "0"}, Case{0.5, "0.5"},
                          Case{1.0 / 3, "0.333333"}, Case{-2.25, "-2.25"}, Case{1e300, "1e+300"},
                          Case{-1e300, "-1e+300"}})
        EXPECT_EQ(SkyShapes::svgNumber(c.value), QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(SkyShapes::svgPoint(1.5, -0.0), "1.5 0");
}

// Comparisons with NaN are false, so a simple clamp can let it through, and it would then reach
// the path text. It has to count as 0, while infinity is capped like any large radius: 4 / 2 = 2.
TEST(SkyShapes, RadiusThatIsNotANumberDrawsSquareCorners) {
    const QRectF rect(0, 0, 10, 4);
    EXPECT_EQ(SkyShapes::cappedRadius(rect, std::nan("")), 0);
    EXPECT_EQ(SkyShapes::roundedRect(rect, std::nan("")), SkyShapes::roundedRect(rect, 0));
    EXPECT_EQ(SkyShapes::cappedRadius(rect, std::numeric_limits<double>::infinity()), 2);
}
